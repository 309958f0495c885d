#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace Vesk {

// How reading a file of outside input ended.
enum class TFileReadOutcome {
    Read,
    // A FIFO, a device, a socket or a folder (or, without following links, a symbolic link): never opened,
    // since opening or reading such a thing can wait forever or never end.
    NotARegularFile,
    // Larger than the caller's bound: not read (or no further than the bound).
    TooLarge,
};

// Reads a file of outside input whole, only when it is a regular file of at most maxBytes (no bound when
// negative). With followLinks false a symbolic link at the path itself is refused as not a regular file.
// Raises EOSError with the system's error code and reason (SystemErrorReason) when the file is missing or
// cannot be opened or read.
TFileReadOutcome ReadRegularFile(const QString& fileName, int64_t maxBytes, QByteArray& bytes, bool followLinks = true);

// The whole content of a document or another file a person chose; EInOutError naming the file and the reason
// when it cannot be read, and for a FIFO, a device or a folder, which is never opened.
QByteArray ReadWholeFile(const QString& fileName);
// "... ist keine Datei.": a path that names a FIFO, a device or a socket, in the interface's language.
QString NotAFileMessage(const QString& path);

} // namespace Vesk
