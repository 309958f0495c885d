#pragma once

#include "app/common/files/atomic_write.h"
#include "app/common/files/errors.h"
#include "app/editor/document/recovery_file.h"
#include "lumora/core/text/text_file_format.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace Vesk {

// The largest recovery file read: it holds the text and the file's bytes, some 2.4 bytes a character of an
// ASCII document, so this takes documents past 100 MB, far beyond any real one.
inline constexpr int64_t MaxRecoveryFileBytes = 256 * 1024 * 1024;

// Save cannot store the text in the document's ANSI encoding. The message is the question the window asks
// before it saves as UTF-8 instead.
class EVeskEncodingLoss : public EVeskError {
public:
    EVeskEncodingLoss();
};

// The file behind the editor's source text: its name, the encoding and line ending it was read with, and the
// bytes last read from or written to it. The text itself lives in the editor control.
class TVeskEditDocument {
public:
    TVeskEditDocument() { Reset(); }

    const QString& FileName() const { return FFileName; }
    const Lumora::TMarkdownTextFormat& TextFormat() const { return FFormat; }

    // No file, the default format (UTF-8, CR LF), no bytes.
    void Reset();
    // Reads the file and answers its text with LF line endings. A file that cannot be read raises
    // EInOutError and leaves the document as it was.
    QString Load(const QString& fileName);
    // Writes text (any line breaks) in the document's format, or as UTF-8 without a mark when forceUtf8.
    // Raises EVeskEncodingLoss, writing nothing, when an ANSI document cannot hold the text; on any failure
    // the document stays as it was.
    void Save(const QString& fileName, const QString& text, bool forceUtf8);

    // True when the file on disk no longer holds the bytes last read or written; False for an untitled
    // document. Raises EInOutError when an existing file cannot be read.
    bool DiskChanged() const;

    // A recovery file's fields of this document (its name, format and disk bytes), without text or caret.
    TVeskRecoveryData RecoveryFields() const;
    // Writes the recovery file for text and the caret, with the document's fields; mode 0600 when created.
    void SaveRecovery(const QString& fileName, const QString& text, int line, int column) const;
    // Reads a recovery file; on success restores the document's fields and answers the text and caret.
    // False, the document unchanged, for a missing or malformed file and for anything but a regular file of
    // at most MaxRecoveryFileBytes (a symbolic link too); reading errors of an existing file raise EOSError.
    bool LoadRecovery(const QString& fileName, QString& text, int& line, int& column);

private:
    QString FFileName;
    Lumora::TMarkdownTextFormat FFormat;
    QByteArray FDiskBytes;
};

} // namespace Vesk
