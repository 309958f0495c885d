#pragma once

#include <QString>
#include <stdexcept>

namespace Vesk {

// Base of the programs' own exceptions; the message stays a QString so that callers show it unchanged.
class EVeskError : public std::runtime_error {
public:
    explicit EVeskError(const QString& message) : std::runtime_error(message.toStdString()), FMessage(message) {}
    const QString& Message() const noexcept { return FMessage; }

private:
    QString FMessage;
};

// A file could not be read or written in the way the caller needs.
class EInOutError : public EVeskError {
public:
    using EVeskError::EVeskError;
};

// A system call failed; ErrorCode is its errno.
class EOSError : public EVeskError {
public:
    EOSError(const QString& message, int errorCode) : EVeskError(message), FErrorCode(errorCode) {}
    int ErrorCode() const noexcept { return FErrorCode; }

private:
    int FErrorCode;
};

// A format text does not fit its arguments.
class EConvertError : public EVeskError {
public:
    using EVeskError::EVeskError;
};

// The message of any exception as the programs show it: the text of their own and of the library's errors
// unchanged, else what() read as UTF-8.
QString ExceptionMessage(const std::exception& error);

// An EOSError for errno, with the system's text for it, optionally after a context ("open /x: ").
[[noreturn]] void RaiseLastOSError(int errorCode, const QString& context = QString());

} // namespace Vesk
