/*
 * Builds a Markdown syntax tree step by step through chained calls. Begin methods add a node under
 * the innermost open node and push it on a stack, End methods pop it, and leaves are added without
 * being pushed. Additions to the open tree go through one nesting check before anything is
 * attached, and misuse throws EMarkdownError. Column alignments and a pending task checkbox are
 * kept beside the stack until a cell or a paragraph takes them up. Build hands out the document
 * only once the stack is empty, so each Begin needs its matching End, innermost first.
 */
#include "lumora/core/ast/ast_builder.h"

#include "lumora/core/ast/node_names.h"
#include "lumora/core/base/defines.h"
#include "lumora/core/base/format.h"

namespace Lumora {

namespace {

using K = TMarkdownNodeKind;

// For kinds that need no data beyond the kind itself. MakeNode takes the memory from the arena
// open at the time of the call, or from the heap when none is open.
TNodePtr<TMarkdownAstNode> Plain(TMarkdownNodeKind kind) {
    return MakeNode<TMarkdownAstNode>(kind);
}

} // namespace

std::shared_ptr<IMarkdownDocumentBuilder> TMarkdownDocumentBuilder::Create() {
    return std::make_shared<TMarkdownDocumentBuilderInstance>();
}

// FRoot and FDocument refer to the same node: FRoot is the side that children are added to,
// FDocument the interface that Build returns. The root never goes on the stack of open nodes.
TMarkdownDocumentBuilderInstance::TMarkdownDocumentBuilderInstance() : FRoot(MakeNode<TMarkdownDocumentNode>()) {
    FDocument = FRoot;
}

// The root stands in when nothing is open, so top-level blocks need no special case in the
// callers.
TMarkdownAstNode& TMarkdownDocumentBuilderInstance::CurrentParent() const {
    if (FOpenNodes.empty())
        return *FRoot;
    return *FOpenNodes.back();
}

// The first two rules tie a child to its parent, the next two tie a parent to its children, so a
// table holds nothing but rows and a row nothing but cells. A text added straight into a row
// throws, for example, while the same text inside an open cell passes. Pairings outside these
// rules are let through.
void TMarkdownDocumentBuilderInstance::CheckNesting(TMarkdownNodeKind kind) const {
    const K parent = CurrentParent().Kind();
    if (kind == K::TableRow && parent != K::Table)
        throw EMarkdownError(QStringLiteral("A table row can only be opened inside a table"));
    if (kind == K::TableCell && parent != K::TableRow)
        throw EMarkdownError(QStringLiteral("A table cell can only be opened inside a table row"));
    if (parent == K::Table && kind != K::TableRow)
        throw EMarkdownError(QStringLiteral("A table can only contain table rows"));
    if (parent == K::TableRow && kind != K::TableCell)
        throw EMarkdownError(QStringLiteral("A table row can only contain table cells"));
    // The writers take a list item's parent for its list; an item anywhere else has no marker to write.
    if (kind == K::ListItem && parent != K::List)
        throw EMarkdownError(QStringLiteral("A list item can only be opened inside a list"));
}

// The check comes before the attachment, so a refused node leaves the tree as it was.
void TMarkdownDocumentBuilderInstance::AddNode(const TNodePtr<TMarkdownAstNode>& node) {
    CheckNesting(node->Kind());
    CurrentParent().AddChild(node);
}

void TMarkdownDocumentBuilderInstance::OpenNode(const TNodePtr<TMarkdownAstNode>& node) {
    // Must come before the push: if the nesting check throws, the stack still matches the tree.
    AddNode(node);
    FOpenNodes.push_back(node);
}

void TMarkdownDocumentBuilderInstance::CloseNode(TMarkdownNodeKind kind) {
    // Only the top of the stack may be closed. After BeginParagraph and BeginBold, EndParagraph
    // throws because Strong is on top, and both nodes stay open.
    if (FOpenNodes.empty() || FOpenNodes.back()->Kind() != kind)
        throw EMarkdownError(
            FormatText("Cannot close %s because it is not the innermost open node", {MarkdownNodeKindName(kind)}));
    // This drops only the builder's hold on the node; its parent in the tree keeps it alive.
    FOpenNodes.pop_back();
}

IMarkdownDocumentBuilder& TMarkdownDocumentBuilderInstance::Heading(int level, const QString& caption) {
    return BeginHeading(level).Text(caption).EndHeading();
}

IMarkdownDocumentBuilder& TMarkdownDocumentBuilderInstance::BeginHeading(int level) {
    // Renderers write the level into the tag name and the Markdown writer repeats '#' that often.
    if (level < 1 || level > 6)
        throw EMarkdownError(FormatText("Heading level must be between 1 and 6: %d", {static_cast<int64_t>(level)}));
    OpenNode(MakeNode<TMarkdownHeadingNode>(level));
    return *this;
}

IMarkdownDocumentBuilder& TMarkdownDocumentBuilderInstance::EndHeading() {
    CloseNode(K::Heading);
    return *this;
}

IMarkdownDocumentBuilder& TMarkdownDocumentBuilderInstance::Paragraph(const QString& value) {
    return BeginParagraph().Text(value).EndParagraph();
}

IMarkdownDocumentBuilder& TMarkdownDocumentBuilderInstance::BeginParagraph() {
    OpenNode(Plain(K::Paragraph));
    // The same shape the task-list parser gives: checkbox, one blank, then the item's text.
    if (!FPendingTaskMarkerName.isEmpty()) {
        AddNode(MakeNode<TMarkdownCustomInlineNode>(FPendingTaskMarkerName));
        AddNode(MakeNode<TMarkdownTextNode>(K::Text, QStringLiteral(" ")));
        // Cleared once used, so a second paragraph in the same item gets no checkbox.
        FPendingTaskMarkerName.clear();
    }
    return *this;
}

IMarkdownDocumentBuilder& TMarkdownDocumentBuilderInstance::EndParagraph() {
    CloseNode(K::Paragraph);
    return *this;
}

IMarkdownDocumentBuilder& TMarkdownDocumentBuilderInstance::CodeBlock(const QString& literal,
                                                                      const QString& infoString) {
    QString stored = literal;
    // Gives non-empty code a final line end: "a" becomes "a\n", "a\n" stays as it is, and an empty
    // literal stays empty. The change is made on a copy, so the caller's string is untouched.
    if (!stored.isEmpty() && !stored.endsWith(u'\n'))
        stored += u'\n';
    AddNode(MakeNode<TMarkdownCodeBlockNode>(stored, infoString, true));
    return *this;
}

IMarkdownDocumentBuilder& TMarkdownDocumentBuilderInstance::ThematicBreak() {
    AddNode(Plain(K::ThematicBreak));
    return *this;
}

IMarkdownDocumentBuilder& TMarkdownDocumentBuilderInstance::BeginBlockQuote() {
    OpenNode(Plain(K::BlockQuote));
    return *this;
}

IMarkdownDocumentBuilder& TMarkdownDocumentBuilderInstance::EndBlockQuote() {
    CloseNode(K::BlockQuote);
    return *this;
}

IMarkdownDocumentBuilder& TMarkdownDocumentBuilderInstance::BeginBulletList(bool tight) {
    // The node class takes a start number for both kinds of list; a bullet list carries 1.
    OpenNode(MakeNode<TMarkdownListNode>(false, 1, tight));
    return *this;
}

IMarkdownDocumentBuilder& TMarkdownDocumentBuilderInstance::BeginOrderedList(int startNumber, bool tight) {
    OpenNode(MakeNode<TMarkdownListNode>(true, startNumber, tight));
    return *this;
}

IMarkdownDocumentBuilder& TMarkdownDocumentBuilderInstance::EndList() {
    // Ends bullet and ordered lists alike, since both are opened with the kind List.
    CloseNode(K::List);
    return *this;
}

IMarkdownDocumentBuilder& TMarkdownDocumentBuilderInstance::BeginListItem() {
    OpenNode(Plain(K::ListItem));
    return *this;
}

IMarkdownDocumentBuilder& TMarkdownDocumentBuilderInstance::BeginTaskListItem(bool checked) {
    BeginListItem();
    // Set only after the item was opened, so a refused item leaves no checkbox pending. The
    // checkbox is not added here: the next BeginParagraph puts it in front of the paragraph's
    // content.
    FPendingTaskMarkerName = TaskMarkerNodeName(checked);
    return *this;
}

IMarkdownDocumentBuilder& TMarkdownDocumentBuilderInstance::EndListItem() {
    CloseNode(K::ListItem);
    // An item closed before any paragraph drops its checkbox rather than handing it to the next item.
    FPendingTaskMarkerName.clear();
    return *this;
}

IMarkdownDocumentBuilder&
TMarkdownDocumentBuilderInstance::BeginTable(const std::vector<TMarkdownTableColumnAlignment>& alignments) {
    // Opened first, so that a refused table leaves no alignments behind.
    OpenNode(Plain(K::Table));
    // A stack rather than a single value, because a cell may itself contain a table; the innermost
    // table's alignments are on top.
    FTableAlignments.push_back(alignments);
    return *this;
}

IMarkdownDocumentBuilder& TMarkdownDocumentBuilderInstance::EndTable() {
    CloseNode(K::Table);
    // Reached only if the close succeeded, which keeps one entry for each open table.
    FTableAlignments.pop_back();
    return *this;
}

IMarkdownDocumentBuilder& TMarkdownDocumentBuilderInstance::BeginTableRow() {
    // The count is read before the new row is attached, so the first row of a table sees 0 and
    // becomes the header, and later rows do not. Where the parent is not a table, OpenNode throws
    // and the flag no longer matters.
    OpenNode(MakeNode<TMarkdownTableRowNode>(CurrentParent().ChildCount() == 0));
    return *this;
}

IMarkdownDocumentBuilder& TMarkdownDocumentBuilderInstance::EndTableRow() {
    CloseNode(K::TableRow);
    return *this;
}

IMarkdownDocumentBuilder& TMarkdownDocumentBuilderInstance::Cell(const QString& value) {
    return BeginTableCell().Text(value).EndTableCell();
}

IMarkdownDocumentBuilder& TMarkdownDocumentBuilderInstance::BeginTableCell() {
    TMarkdownTableColumnAlignment alignment = TMarkdownTableColumnAlignment::None;
    // The cells already in the row give the new cell's 0-based column. With two alignments, the
    // third cell has column 2, fails the size test and keeps None.
    const size_t column = static_cast<size_t>(CurrentParent().ChildCount());
    if (!FTableAlignments.empty() && column < FTableAlignments.back().size())
        alignment = FTableAlignments.back()[column];
    OpenNode(MakeNode<TMarkdownTableCellNode>(alignment));
    return *this;
}

IMarkdownDocumentBuilder& TMarkdownDocumentBuilderInstance::EndTableCell() {
    CloseNode(K::TableCell);
    return *this;
}

IMarkdownDocumentBuilder& TMarkdownDocumentBuilderInstance::Text(const QString& value) {
    // An empty value still adds a text node, so an empty paragraph made with Paragraph has one
    // child.
    AddNode(MakeNode<TMarkdownTextNode>(K::Text, value));
    return *this;
}

IMarkdownDocumentBuilder& TMarkdownDocumentBuilderInstance::Bold(const QString& value) {
    return BeginBold().Text(value).EndBold();
}

IMarkdownDocumentBuilder& TMarkdownDocumentBuilderInstance::BeginBold() {
    OpenNode(Plain(K::Strong));
    return *this;
}

IMarkdownDocumentBuilder& TMarkdownDocumentBuilderInstance::EndBold() {
    CloseNode(K::Strong);
    return *this;
}

IMarkdownDocumentBuilder& TMarkdownDocumentBuilderInstance::Italic(const QString& value) {
    return BeginItalic().Text(value).EndItalic();
}

IMarkdownDocumentBuilder& TMarkdownDocumentBuilderInstance::BeginItalic() {
    OpenNode(Plain(K::Emphasis));
    return *this;
}

IMarkdownDocumentBuilder& TMarkdownDocumentBuilderInstance::EndItalic() {
    CloseNode(K::Emphasis);
    return *this;
}

IMarkdownDocumentBuilder& TMarkdownDocumentBuilderInstance::Strikethrough(const QString& value) {
    return BeginStrikethrough().Text(value).EndStrikethrough();
}

IMarkdownDocumentBuilder& TMarkdownDocumentBuilderInstance::BeginStrikethrough() {
    // The name the strikethrough delimiter gives its nodes, so that its renderer hook applies.
    OpenNode(MakeNode<TMarkdownCustomInlineNode>(StrikethroughNodeName()));
    return *this;
}

IMarkdownDocumentBuilder& TMarkdownDocumentBuilderInstance::EndStrikethrough() {
    // The kind alone is enough to match here: strikethrough is the only custom inline that gets
    // opened, as the task checkbox is added as a leaf.
    CloseNode(K::CustomInline);
    return *this;
}

IMarkdownDocumentBuilder& TMarkdownDocumentBuilderInstance::Code(const QString& value) {
    AddNode(MakeNode<TMarkdownTextNode>(K::CodeSpan, value));
    return *this;
}

IMarkdownDocumentBuilder& TMarkdownDocumentBuilderInstance::Math(const QString& literal, bool isDisplay) {
    AddNode(MakeNode<TMarkdownMathNode>(literal, isDisplay));
    return *this;
}

IMarkdownDocumentBuilder& TMarkdownDocumentBuilderInstance::MathBlock(const QString& literal) {
    return Math(literal, true);
}

IMarkdownDocumentBuilder& TMarkdownDocumentBuilderInstance::Link(const QString& caption, const QString& destination,
                                                                 const QString& title) {
    return BeginLink(destination, title).Text(caption).EndLink();
}

IMarkdownDocumentBuilder& TMarkdownDocumentBuilderInstance::BeginLink(const QString& destination,
                                                                      const QString& title) {
    OpenNode(MakeNode<TMarkdownLinkNode>(K::Link, destination, title));
    return *this;
}

IMarkdownDocumentBuilder& TMarkdownDocumentBuilderInstance::EndLink() {
    CloseNode(K::Link);
    return *this;
}

IMarkdownDocumentBuilder& TMarkdownDocumentBuilderInstance::Image(const QString& altText, const QString& destination,
                                                                  const QString& title) {
    auto image = MakeNode<TMarkdownLinkNode>(K::Image, destination, title);
    // The alternative text is attached directly to the image, which never becomes an open node, so
    // no closing call is needed. The nesting check then runs once, for the image itself.
    image->AddChild(MakeNode<TMarkdownTextNode>(K::Text, altText));
    AddNode(image);
    return *this;
}

IMarkdownDocumentBuilder& TMarkdownDocumentBuilderInstance::HardLineBreak() {
    AddNode(Plain(K::HardLineBreak));
    return *this;
}

IMarkdownDocumentBuilder& TMarkdownDocumentBuilderInstance::SoftLineBreak() {
    AddNode(Plain(K::SoftLineBreak));
    return *this;
}

// Returns the builder's own document, not a copy: calling it again gives the same tree, and nodes
// added later show up in a document already handed out.
IMarkdownDocumentPtr TMarkdownDocumentBuilderInstance::Build() {
    if (!FOpenNodes.empty())
        throw EMarkdownError(FormatText("Cannot build the document because %d node(s) are still open",
                                        {static_cast<int64_t>(FOpenNodes.size())}));
    return FDocument;
}

} // namespace Lumora
