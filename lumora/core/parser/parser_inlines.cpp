#include "lumora/core/parser/parser_inlines.h"

#include "lumora/core/defines.h"
#include "lumora/core/text/format.h"

namespace Lumora {

// The inline engine is attached to these contexts once paragraphs carry inline content; until then
// nothing constructs a TInlineParser and the built-in parsers decline.
class TInlineParser {
public:
    QString Content;
    int Position = 1;
};

QString TInlineParserContext::GetContent() const {
    return FParser.Content;
}
int TInlineParserContext::GetPosition() const {
    return FParser.Position;
}

bool TCommonMarkInlineParser::TryParse(IMarkdownInlineParserContext& context) {
    if (static_cast<int>(FKind) > static_cast<int>(TCommonMarkInlineKind::LinkCloser))
        throw EMarkdownError(FormatText("Unhandled inline kind: %d", {static_cast<int64_t>(FKind)}));
    (void)context;
    return false;
}

QString TGfmInlineParser::GetName() const {
    switch (FKind) {
    case TGfmInlineKind::TaskListMarker:
        return QStringLiteral("tasklistmarker");
    case TGfmInlineKind::WwwAutolink:
        return QStringLiteral("wwwautolink");
    case TGfmInlineKind::UrlAutolink:
        return QStringLiteral("urlautolink");
    case TGfmInlineKind::EmailAutolink:
        return QStringLiteral("emailautolink");
    }
    throw EMarkdownError(FormatText("Unhandled inline kind: %d", {static_cast<int64_t>(FKind)}));
}

bool TGfmInlineParser::TryParse(IMarkdownInlineParserContext&) {
    return false;
}

bool TMathInlineParser::TryParse(IMarkdownInlineParserContext&) {
    return false;
}

} // namespace Lumora
