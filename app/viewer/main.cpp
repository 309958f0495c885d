#include "app/viewer/main_form.h"

#include "app/common/export/service_texts.h"
#include "app/common/files/errors.h"
#include "app/common/settings/language.h"
#include "app/common/ui/font_configuration.h"
#include "lumora/viewer/control/process_setup.h"

#include <QApplication>
#include <QtPlugin>

// Qt's own PNG pictures (the tool bar's glyphs) are read without loading every image-format plug-in.
Q_IMPORT_PLUGIN(TResourcePngPlugin)

int main(int argc, char* argv[]) {
    // The font configuration is read beside QApplication's set-up; the window's first text needs it.
    Vesk::TFontConfigurationReader fontConfiguration;
    QApplication application(argc, argv);
    fontConfiguration.Wait();
    QApplication::setApplicationName(QStringLiteral("Quorvel.Vesk"));
    Lumora::SetUpProcess();
    // Export, print and copy messages in the user's language.
    Vesk::SetServiceTextLookup(&Vesk::LanguageText);
    try {
        Vesk::TVeskMain form(QApplication::arguments());
        form.show();
        return application.exec();
    } catch (const Vesk::EVeskError& error) {
        // A settings file another instance holds too long, for one.
        Vesk::LanguageMessageDlg(error.Message(), Vesk::TMsgDlgType::mtError, {Vesk::TMsgDlgBtn::mbOK});
        return 1;
    }
}
