#pragma once

#include <QString>
#include <memory>

namespace Lumora {

// Markdown that grows or changes piece by piece, turned into HTML without parsing everything again.
class IMarkdownIncrementalParser {
public:
    virtual ~IMarkdownIncrementalParser() = default;
    virtual void Append(const QString& chunk) = 0;
    // 1-based startIndex into the whole text; throws EMarkdownError out of bounds and then changes nothing.
    virtual void ReplaceRange(int startIndex, int count, const QString& replacement) = 0;
    // Always the HTML of the whole text.
    virtual QString ToHtml() = 0;
};

using IMarkdownIncrementalParserPtr = std::shared_ptr<IMarkdownIncrementalParser>;

} // namespace Lumora
