/*
 * Builds the list that ties the built-in language names to their highlighter objects, in the form
 * the registry stores.
 */
#include "lumora/layout/highlight/builtin_highlighters.h"

#include "lumora/layout/highlight/highlighter_diff.h"
#include "lumora/layout/highlight/highlighter_json.h"
#include "lumora/layout/highlight/highlighter_pascal.h"
#include "lumora/layout/highlight/highlighter_sql.h"
#include "lumora/layout/highlight/highlighter_xml.h"

namespace Lumora {

// A call creates fresh objects, so two results share no highlighter. Nothing is registered here:
// the entries take effect only once they are handed to THighlighterRegistry.
std::vector<TRegisteredHighlighter> BuiltInHighlighters() {
    return {
        TRegisteredHighlighter::Create(QStringLiteral("pascal"), std::make_shared<TPascalSyntaxHighlighter>()),
        TRegisteredHighlighter::Create(QStringLiteral("sql"), std::make_shared<TSqlSyntaxHighlighter>()),
        TRegisteredHighlighter::Create(QStringLiteral("json"), std::make_shared<TJsonSyntaxHighlighter>()),
        TRegisteredHighlighter::Create(QStringLiteral("xml"), std::make_shared<TXmlSyntaxHighlighter>()),
        TRegisteredHighlighter::Create(QStringLiteral("diff"), std::make_shared<TDiffSyntaxHighlighter>()),
    };
}

} // namespace Lumora
