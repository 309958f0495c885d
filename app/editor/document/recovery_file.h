#pragma once

#include "lumora/core/text/text_file_format.h"

#include <QByteArray>
#include <QString>

namespace Vesk {

// What a recovery file holds: the document's fields, the editor's text and its caret.
struct TVeskRecoveryData {
    QString FileName;
    QString Text;
    Lumora::TMarkdownTextFormat Format;
    QByteArray DiskBytes;
    int Line = 1;
    int Column = 1;
};

// The buffer's text of the source control's bytes (a snapshot's text): UTF-8 with every CR LF and CR as LF.
QString BufferTextOfControlBytes(const QByteArray& bytes);

// The file's bytes: one compact JSON object with the keys "version", "file", "text", "encoding",
// "lineEnding", "disk" (Base64, CR LF after every 76 characters), "line" and "column" in this order, every
// character below 32 or above 127 escaped, so that the file is plain ASCII.
QByteArray WriteRecoveryJson(const TVeskRecoveryData& data);
// The same for fields with the text of the source control's bytes (BufferTextOfControlBytes of them), made
// from the bytes piece by piece, without a copy of the whole text.
QByteArray WriteRecoveryJsonOfControlBytes(const TVeskRecoveryData& fields, const QByteArray& controlBytes);

// Reads what WriteRecoveryJson wrote; False for anything that is not such an object ("line" and "column"
// are optional and default to 1).
bool ReadRecoveryJson(const QByteArray& bytes, TVeskRecoveryData& data);

} // namespace Vesk
