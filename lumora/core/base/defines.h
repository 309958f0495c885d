#pragma once

#include <QString>
#include <cstdint>
#include <stdexcept>

namespace Lumora {

// Markdown dialects understood by the facade.
enum class TMarkdownDialect : uint8_t { CommonMark, Gfm };

// The library's one exception class; the message is kept as a QString so that callers show it unchanged.
class EMarkdownError : public std::runtime_error {
public:
    explicit EMarkdownError(const QString& message) : std::runtime_error(message.toStdString()), FMessage(message) {}
    const QString& Message() const noexcept { return FMessage; }

private:
    QString FMessage;
};

} // namespace Lumora
