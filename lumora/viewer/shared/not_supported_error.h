#pragma once

#include <QString>
#include <stdexcept>

namespace Lumora {

// A value outside an enumeration of the viewer's input handling: a programming error, not bad input.
class ENotSupportedException : public std::logic_error {
public:
    explicit ENotSupportedException(const QString& message)
        : std::logic_error(message.toStdString()), FMessage(message) {}
    const QString& Message() const noexcept { return FMessage; }

private:
    QString FMessage;
};

} // namespace Lumora
