/*
 * Asks a window's questions with Qt dialogs and turns exceptions of its handlers into error
 * messages. Opening and saving both go through RunFileDialog, which fills a TCheckedFileDialog
 * from the setup and returns the first selected file. A target check that raises closes that
 * dialog; the exception is kept and raised again after exec has returned, so a caller sees it as
 * if the check had run in its own code. RunGuarded is where such an exception can end, shown
 * through the same prompts.
 */
#include "app/common/document/window_prompts.h"

#include "app/common/files/errors.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontDialog>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <exception>

namespace Vesk {

namespace {

// Qt's file dialog writes the sizes and dates of its files in the system's locale; these columns are written
// again in the program's (the default locale).
class TLocaleFileColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        // Other roles, other columns and a source that is no file system model keep what the base
        // class answers.
        if (role != Qt::DisplayRole || !files || (index.column() != SizeColumn && index.column() != DateColumn))
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        if (index.column() == DateColumn)
            return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        // A folder keeps the model's own text instead of a byte count. A file of 1536 bytes reads
        // 1.50 KiB in an English locale and 1,50 KiB in a German one.
        return files->isDir(source) ? QIdentityProxyModel::data(index, role)
                                    : QVariant(QLocale().formattedDataSize(files->size(source)));
    }

private:
    // Positions in QFileSystemModel, whose columns are name 0, size 1, type 2 and date 3.
    static constexpr int SizeColumn = 1, DateColumn = 3;
};

// A file dialog whose chosen file is checked before Qt asks whether to replace it.
class TCheckedFileDialog : public QFileDialog {
public:
    TCheckedFileDialog(QWidget* owner, const TVeskFileDialogSetup& setup)
        : QFileDialog(owner, setup.Title, setup.Folder), FCheck(setup.CheckTarget) {
        setProxyModel(new TLocaleFileColumns(this));
    }

    // Raises what the check raised, once the dialog is closed.
    void RaiseRefusal() const {
        if (FRefusal)
            std::rethrow_exception(FRefusal);
    }

    // Qt calls this from the event loop inside exec, which an exception must not cross. What the
    // check raises is therefore stored, and the dialog ends as rejected before the replace
    // question in the base class can appear.
    void accept() override {
        const QStringList files = selectedFiles();
        // A folder is only entered.
        if (FCheck && !files.isEmpty() && !QFileInfo(files.constFirst()).isDir()) {
            try {
                FCheck(files.constFirst());
            } catch (...) {
                FRefusal = std::current_exception();
                reject();
                return;
            }
        }
        QFileDialog::accept();
    }

private:
    std::function<void(const QString&)> FCheck;
    std::exception_ptr FRefusal;
};

bool RunFileDialog(QWidget* owner, const TVeskFileDialogSetup& setup, bool save, QString& fileName) {
    TCheckedFileDialog dialog(owner, setup);
    dialog.setNameFilters(setup.Filters);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(setup.DefaultSuffix);
    if (!setup.FileName.isEmpty())
        dialog.selectFile(setup.FileName);
    if (!setup.FilterSuffixes.isEmpty()) {
        dialog.setSizeGripEnabled(true);
        const QStringList filters = setup.Filters;
        const QStringList suffixes = setup.FilterSuffixes;
        // Filters and suffixes are matched by position. With the suffixes pdf and html, choosing
        // the second filter gives index 1, and a name typed as report becomes report.html. A
        // filter without a counterpart leaves the suffix as it was.
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                         [&dialog, filters, suffixes](const QString& filter) {
                             const qsizetype index = filters.indexOf(filter);
                             if (index >= 0 && index < suffixes.size())
                                 dialog.setDefaultSuffix(suffixes[index]);
                         });
    }
    const int result = dialog.exec();
    // Has to come before the result is looked at: a refusal also ends the dialog as rejected and
    // would otherwise pass for a cancel.
    dialog.RaiseRefusal();
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    fileName = dialog.selectedFiles().constFirst();
    return true;
}

} // namespace

int TVeskDesktopPrompts::MessageDlg(const QString& message, TMsgDlgType type, const TMsgDlgButtons& buttons,
                                    int defaultResult) {
    const std::unique_ptr<QMessageBox> dialog = CreateLanguageMessageDialog(message, type, buttons);
    // Buttons are compared by the modal result they would give, since defaultResult is such a
    // result and not a Qt button.
    for (QAbstractButton* button : dialog->buttons())
        if (defaultResult != mrNone &&
            LanguageMessageDialogResult(*dialog, int(dialog->standardButton(button))) == defaultResult)
            dialog->setDefaultButton(qobject_cast<QPushButton*>(button));
    // Left to itself the dialog makes No its Escape answer; a question closed without an answer must not
    // count as No (which may delete what it asks about). A hidden Cancel button answers instead.
    if (!buttons.Contains(TMsgDlgBtn::mbCancel) && dialog->buttons().size() > 1) {
        // A dialog with one button does without this, because Qt takes a lone button as the Escape
        // answer.
        QPushButton* escape = dialog->addButton(QMessageBox::Cancel);
        escape->hide();
        dialog->setEscapeButton(escape);
    }
    return LanguageMessageDialogResult(*dialog, dialog->exec());
}

bool TVeskDesktopPrompts::InputQuery(const QString& caption, const QString& prompt, QString& value) {
    return LanguageInputQuery(caption, prompt, value);
}

bool TVeskDesktopPrompts::OpenFileName(const TVeskFileDialogSetup& setup, QString& fileName) {
    return RunFileDialog(FOwner, setup, false, fileName);
}

bool TVeskDesktopPrompts::SaveFileName(const TVeskFileDialogSetup& setup, QString& fileName) {
    return RunFileDialog(FOwner, setup, true, fileName);
}

bool TVeskDesktopPrompts::ChooseFont(QFont& font) {
    bool accepted = false;
    const QFont chosen = QFontDialog::getFont(&accepted, font, FOwner);
    if (accepted)
        font = chosen;
    return accepted;
}

bool TVeskDesktopPrompts::OpenUrl(const QString& url) {
    return QDesktopServices::openUrl(QUrl(url));
}

void ShowErrorMessage(IVeskPrompts& prompts, const std::exception& error) {
    prompts.MessageDlg(ExceptionMessage(error), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, mrNone);
}

void RunGuarded(IVeskPrompts& prompts, const std::function<void()>& handler) {
    try {
        // Handlers have to raise types derived from std::exception; anything else passes through
        // the catch below.
        handler();
    } catch (const std::exception& error) {
        ShowErrorMessage(prompts, error);
    }
}

} // namespace Vesk
