#include "app/editor/document/editor_document.h"

#include "app/common/files/file_read.h"
#include "app/common/settings/language.h"
#include "app/editor/document/recovery_file.h"
#include "lumora/core/base/format.h"

#include <QFileInfo>

namespace Vesk {

using namespace Lumora;

EVeskEncodingLoss::EVeskEncodingLoss()
    : EVeskError(LanguageText(QStringLiteral("Editor.Messages"), QStringLiteral("EncodingLoss"),
                              QStringLiteral("Der Text enthält Zeichen, die in der bisherigen ANSI-Kodierung nicht "
                                             "gespeichert werden können. Als UTF-8 speichern?"))) {}

void TVeskEditDocument::Reset() {
    FFileName.clear();
    FFormat = TMarkdownTextFormat::Default();
    FDiskBytes.clear();
}

QString TVeskEditDocument::Load(const QString& fileName) {
    const QByteArray bytes = ReadWholeFile(fileName);
    TMarkdownTextEncoding encoding;
    const QString text = DecodeMarkdownText(bytes, encoding);
    FFormat = TMarkdownTextFormat::Create(encoding, DetectLineEnding(text));
    FFileName = ExpandFileName(fileName);
    FDiskBytes = bytes;
    return NormalizeLineEndings(text);
}

void TVeskEditDocument::Save(const QString& fileName, const QString& text, bool forceUtf8) {
    TMarkdownTextFormat format = FFormat;
    if (forceUtf8)
        format.Encoding = TMarkdownTextEncoding::Utf8;
    const QString lines = ApplyLineEnding(NormalizeLineEndings(text), format.LineEnding);
    if (format.Encoding == TMarkdownTextEncoding::Ansi && !CanEncodeAnsiLosslessly(lines))
        throw EVeskEncodingLoss();
    const QByteArray bytes = EncodeMarkdownText(lines, format.Encoding);
    WriteFileAtomically(fileName, bytes);
    FFileName = ExpandFileName(fileName);
    FDiskBytes = bytes;
    FFormat = format;
}

bool TVeskEditDocument::DiskChanged() const {
    if (FFileName.isEmpty())
        return false;
    const QFileInfo file(FFileName);
    if (!file.exists())
        return true;
    // Another length is a change without reading: the file may have grown past what a document may have.
    if (file.size() != FDiskBytes.size())
        return true;
    return ReadWholeFile(FFileName) != FDiskBytes;
}

TVeskRecoveryData TVeskEditDocument::RecoveryFields() const {
    TVeskRecoveryData data;
    data.FileName = FFileName;
    data.Format = FFormat;
    data.DiskBytes = FDiskBytes;
    return data;
}

void TVeskEditDocument::SaveRecovery(const QString& fileName, const QString& text, int line, int column) const {
    TVeskRecoveryData data = RecoveryFields();
    data.Text = text;
    data.Line = line;
    data.Column = column;
    // The recovery file holds the whole text: only its owner may read it.
    WriteFileAtomically(fileName, WriteRecoveryJson(data), 0600);
}

bool TVeskEditDocument::LoadRecovery(const QString& fileName, QString& text, int& line, int& column) {
    if (!QFileInfo::exists(fileName))
        return false;
    // Only a regular file of the folder itself: a FIFO would block, a device or a link out of the folder
    // (to /dev/zero, say) would be read without end.
    QByteArray bytes;
    if (ReadRegularFile(fileName, MaxRecoveryFileBytes, bytes, false) != TFileReadOutcome::Read)
        return false;
    TVeskRecoveryData data;
    if (!ReadRecoveryJson(bytes, data))
        return false;
    FDiskBytes = data.DiskBytes;
    FFileName = data.FileName;
    FFormat = data.Format;
    text = data.Text;
    line = data.Line;
    column = data.Column;
    return true;
}

} // namespace Vesk
