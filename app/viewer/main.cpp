#include "app/viewer/main_form.h"

#include "app/common/export/service_texts.h"
#include "app/common/files/errors.h"
#include "app/common/settings/language.h"
#include "lumora/viewer/control/process_setup.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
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
