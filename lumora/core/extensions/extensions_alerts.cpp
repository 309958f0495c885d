/*
 * Turns top-level block quotes that open with a marker such as "[!NOTE]" into alerts. The
 * extension registers a document processor, which walks the document's direct children, removes
 * the marker line from a matching quote and attaches a TMarkdownAlert to it as extension data.
 * TryGetAlertKind reads that data back later. Marker matching and the keyword, title and class
 * name lookups share one table indexed by the kind.
 */
#include "lumora/core/extensions/extensions_alerts.h"

#include "lumora/core/ast/ast.h"
#include "lumora/core/base/char_classes.h"
#include "lumora/core/base/defines.h"
#include "lumora/core/base/format.h"
#include "lumora/core/base/string_slice.h"

#include <QCoreApplication>
#include <iterator>

namespace Lumora {

namespace {

struct TAlertKindTexts {
    const char* Keyword;
    const char* Title;
    const char* ClassName;
};

// The rows must stay in the order of TMarkdownAlertKind, because kinds and row numbers are cast
// into each other. QT_TRANSLATE_NOOP only marks a title for extraction; AlertKindTitle translates
// it at run time and must use the same context.
constexpr TAlertKindTexts AlertKindTable[] = {
    {"NOTE", QT_TRANSLATE_NOOP("Lumora::Alerts", "Note"), "note"},
    {"TIP", QT_TRANSLATE_NOOP("Lumora::Alerts", "Tip"), "tip"},
    {"IMPORTANT", QT_TRANSLATE_NOOP("Lumora::Alerts", "Important"), "important"},
    {"WARNING", QT_TRANSLATE_NOOP("Lumora::Alerts", "Warning"), "warning"},
    {"CAUTION", QT_TRANSLATE_NOOP("Lumora::Alerts", "Caution"), "caution"},
};

constexpr int AlertKindCount = static_cast<int>(std::size(AlertKindTable));

const TAlertKindTexts& TextsOf(TMarkdownAlertKind kind) {
    const int ordinal = static_cast<int>(kind);
    // The enum's underlying type can hold values beyond the five kinds, which would index past the
    // table.
    if (ordinal < 0 || ordinal >= AlertKindCount)
        throw EMarkdownError(FormatText("Unsupported alert kind: %d", {static_cast<int64_t>(ordinal)}));
    return AlertKindTable[ordinal];
}

// "[!KEYWORD]" with blanks allowed only around the brackets.
bool TryParseMarker(const QString& line, TMarkdownAlertKind& kind) {
    const QString trimmed = TrimBlanksAndControls(line);
    const QStringView marker(trimmed);
    if (marker.size() < 3 || !marker.startsWith(u"[!") || !marker.endsWith(u']'))
        return false;
    // "[!NOTE]" has 7 characters, so 4 are taken from position 2: "NOTE". The shortest accepted
    // marker, "[!]", gives an empty word that matches no keyword.
    const QStringView word = marker.mid(2, marker.size() - 3);
    for (int i = 0; i < AlertKindCount; ++i) {
        if (word.compare(QLatin1String(AlertKindTable[i].Keyword), Qt::CaseInsensitive) == 0) {
            kind = static_cast<TMarkdownAlertKind>(i);
            return true;
        }
    }
    return false;
}

// Gathers the first line's text, checks it, and only then edits the tree, so a quote that fails
// any test keeps its content.
void TryMakeAlert(const IMarkdownNodePtr& node) {
    TMarkdownAstNode* quote = AsAstNode(node);
    if (!quote || quote->ChildCount() == 0)
        return;
    const IMarkdownNodePtr& first = quote->Children().front();
    TMarkdownAstNode* paragraph = AsAstNode(first);
    if (!paragraph || paragraph->Kind() != TMarkdownNodeKind::Paragraph)
        return;

    // The inline parser may have split the marker into several Text nodes ("[", "!NOTE", "]").
    QString line;
    int textCount = 0;
    bool endsWithBreak = false;
    for (const IMarkdownNodePtr& child : paragraph->Children()) {
        const TMarkdownNodeKind childKind = child->GetKind();
        if (childKind == TMarkdownNodeKind::SoftLineBreak || childKind == TMarkdownNodeKind::HardLineBreak) {
            endsWithBreak = true;
            break;
        }
        // Anything but plain text before the first break, such as emphasis or a link, rules the
        // alert out.
        const auto* text = dynamic_cast<const IMarkdownText*>(child.get());
        if (childKind != TMarkdownNodeKind::Text || !text)
            return;
        AppendToText(line, text->GetLiteral());
        ++textCount;
    }
    TMarkdownAlertKind kind;
    if (!TryParseMarker(line, kind))
        return;

    // Removes the marker's Text nodes and the break behind them: for "[", "!NOTE", "]" and a soft
    // break, four deletions at the front.
    for (int i = 0; i < textCount + (endsWithBreak ? 1 : 0); ++i)
        paragraph->DeleteChild(0);
    // A marker alone in its paragraph would otherwise leave an empty paragraph in the alert.
    if (paragraph->ChildCount() == 0)
        quote->DeleteChild(0);
    quote->SetExtensionData(MarkdownAlertDataKey(), std::make_shared<TMarkdownAlert>(kind));
}

} // namespace

QString AlertKindKeyword(TMarkdownAlertKind kind) {
    return QString::fromLatin1(TextsOf(kind).Keyword);
}

QString AlertKindTitle(TMarkdownAlertKind kind) {
    return QCoreApplication::translate("Lumora::Alerts", TextsOf(kind).Title);
}

QString AlertKindClassName(TMarkdownAlertKind kind) {
    return QString::fromLatin1(TextsOf(kind).ClassName);
}

bool TryGetAlertKind(const IMarkdownNodePtr& node, TMarkdownAlertKind& kind) {
    kind = TMarkdownAlertKind::Note;
    std::shared_ptr<IInterface> data;
    if (!node || !node->TryGetExtensionData(MarkdownAlertDataKey(), data))
        return false;
    // Data of another type under the same key counts as no alert.
    const auto alert = std::dynamic_pointer_cast<IMarkdownAlert>(data);
    if (!alert)
        return false;
    kind = alert->GetKind();
    return true;
}

void TAlertExtension::Setup(IMarkdownPipelineBuilder& pipeline) {
    pipeline.RegisterDocumentProcessor(std::make_shared<TAlertDocumentProcessor>(), 100);
}

// Only top-level block quotes can be alerts; quotes in lists or other quotes stay ordinary.
void TAlertDocumentProcessor::Process(const IMarkdownDocumentPtr& document) {
    if (!document)
        return;
    ForEachChild(document, [](const IMarkdownNodePtr& child) {
        if (child && child->GetKind() == TMarkdownNodeKind::BlockQuote)
            TryMakeAlert(child);
    });
}

} // namespace Lumora
