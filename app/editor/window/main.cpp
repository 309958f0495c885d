#include "app/common/export/service_texts.h"
#include "app/common/files/errors.h"
#include "app/common/settings/language.h"
#include "app/common/ui/font_configuration.h"
#include "app/editor/window/edit_main.h"
#include "app/editor/window/editor_process.h"

#include <QApplication>
#include <QtPlugin>

// Qt's own PNG pictures (the tool bar's glyphs) are read without loading every image-format plug-in.
Q_IMPORT_PLUGIN(TResourcePngPlugin)

int main(int argc, char* argv[]) {
    // The font configuration is read beside QApplication's set-up; the window's first text needs it.
    Vesk::TFontConfigurationReader fontConfiguration;
    QApplication application(argc, argv);
    fontConfiguration.Wait();
    QApplication::setApplicationName(QStringLiteral("Quorvel.Vesk.Editor"));
    Vesk::SetUpEditorProcess();
    // Export, print and copy messages in the user's language.
    Vesk::SetServiceTextLookup(&Vesk::LanguageText);
    try {
        Vesk::TVeskEditMain form(QApplication::arguments());
        form.show();
        return application.exec();
    } catch (const std::exception& error) {
        // The lock file or the settings could not be had, for one.
        Vesk::LanguageMessageDlg(Vesk::ExceptionMessage(error), Vesk::TMsgDlgType::mtError, {Vesk::TMsgDlgBtn::mbOK});
        return 1;
    }
}
