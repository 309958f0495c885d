/*
 * Checks and reads a Markdown file and remembers the text shown. Loaded records the name and text
 * that ReadChanged later compares with the disk, so it has to come first.
 */
#include "app/common/document/open_document.h"

#include "app/common/files/errors.h"
#include "app/common/files/file_read.h"
#include "app/common/settings/language.h"
#include "lumora/core/text/text_file_format.h"

#include <QFileInfo>

namespace Vesk {

namespace {

QString Format(const char* key, const QString& defaultValue, const QString& argument) {
    return LanguageFormat(QStringLiteral("Messages"), QLatin1String(key), defaultValue, {Lumora::TFormatArg(argument)});
}

} // namespace

QString TVeskOpenDocument::FileNotFoundMessage(const QString& path) {
    return Format("FileNotFound", QStringLiteral("Datei nicht gefunden: %0:s"), path);
}

QString TVeskOpenDocument::CheckedPath(const QString& fileName) {
    const QString path = QFileInfo(fileName).absoluteFilePath();
    // A folder and a missing path would also fail the isFile test further down; they are tested
    // first to get messages of their own.
    if (QFileInfo(path).isDir())
        throw EVeskError(Format("FolderNotDocument", QStringLiteral("%0:s ist ein Ordner, kein Dokument."), path));
    if (!QFileInfo::exists(path))
        throw EVeskError(FileNotFoundMessage(path));
    if (!QFileInfo(path).isFile())
        throw EVeskError(NotAFileMessage(path));
    // Said before the window announces a long load.
    if (const int64_t size = QFileInfo(path).size(); size > Lumora::MaxDocumentBytes)
        throw EVeskError(FileTooLargeMessage(path, size));
    return path;
}

QString TVeskOpenDocument::ReadText(const QString& fileName) {
    const QByteArray bytes = ReadWholeFile(fileName);
    Lumora::TMarkdownTextEncoding encoding;
    return Lumora::NormalizeLineEndings(Lumora::DecodeMarkdownText(bytes, encoding));
}

void TVeskOpenDocument::Loaded(const QString& fileName, const QString& text) {
    FFileName = fileName;
    FText = text;
}

bool TVeskOpenDocument::ReadChanged(QString& text) const {
    // The comparison is of decoded text with LF line breaks, so a file saved again with CRLF
    // instead of LF counts as unchanged. FText stays as it is: until Reloaded is called, the next
    // call reports the same change again.
    QString current = ReadText(FFileName);
    if (current == FText)
        return false;
    text = std::move(current);
    return true;
}

void TVeskOpenDocument::Reloaded(const QString& text) {
    FText = text;
}

} // namespace Vesk
