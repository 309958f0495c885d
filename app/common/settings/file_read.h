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

} // namespace Vesk
