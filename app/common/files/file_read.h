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

// The largest settings or theme file read: the programs write a few kilobytes there.
inline constexpr int64_t MaxSettingsFileBytes = 1024 * 1024;

// Reads a file of outside input whole, only when it is a regular file of at most maxBytes (no bound when
// negative). With followLinks false a symbolic link at the path itself is refused as not a regular file.
// Raises EOSError with the system's error code and reason (SystemErrorReason) when the file is missing or
// cannot be opened or read.
TFileReadOutcome ReadRegularFile(const QString& fileName, int64_t maxBytes, QByteArray& bytes, bool followLinks = true);

// Reads a small file the programs keep for themselves (settings, theme, language files) whole: false when
// there is none. A FIFO, a device or a folder (never opened), a file of more than maxBytes (never read) and
// one that cannot be read raise EInOutError with the reason: "not a regular file", "larger than N bytes" or
// the system's.
bool ReadBoundedFile(const QString& fileName, int64_t maxBytes, QByteArray& bytes);

// The whole content of a document or another file a person chose, of at most Lumora::MaxDocumentBytes;
// EInOutError naming the file and the reason when it cannot be read, for a FIFO, a device or a folder, which
// is never opened, and for a larger file, which is never read (FileTooLargeMessage).
QByteArray ReadWholeFile(const QString& fileName);
// "... ist keine Datei.": a path that names a FIFO, a device or a socket, in the interface's language.
QString NotAFileMessage(const QString& path);
// "Die Datei ... ist zu groß (... MB); ...": a document past Lumora::MaxDocumentBytes, with its size and the
// bound, in the interface's language.
QString FileTooLargeMessage(const QString& path, int64_t size);

} // namespace Vesk
