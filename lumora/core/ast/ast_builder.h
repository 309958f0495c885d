/*
 * Lets a caller construct a Markdown document tree through chained calls instead of parsing text.
 * A stack of open containers decides where each new node goes: a Begin operation makes its node
 * the parent of what follows, and the matching End operation returns to the parent before it.
 * Table alignments and a waiting task checkbox are kept beside that stack, because later calls
 * need them. The interface is what callers see, the instance class holds this state, and the
 * factory struct connects the two.
 */
#pragma once

#include "lumora/core/ast/ast.h"

#include <QString>
#include <memory>
#include <vector>

namespace Lumora {

// Assembles a document tree in code. Blocks and inlines are opened, filled and closed in document order;
// every operation but Build returns the builder itself. Errors throw EMarkdownError and add nothing.
// Built trees have no source segments and their headings have source line 0.
class IMarkdownDocumentBuilder : public virtual IInterface {
public:
    // Takes the whole caption as one string; a heading that mixes in bold, links or code is opened
    // with BeginHeading, filled and closed.
    virtual IMarkdownDocumentBuilder& Heading(int level, const QString& caption) = 0;
    virtual IMarkdownDocumentBuilder& BeginHeading(int level) = 0;
    virtual IMarkdownDocumentBuilder& EndHeading() = 0;
    virtual IMarkdownDocumentBuilder& Paragraph(const QString& value) = 0;
    virtual IMarkdownDocumentBuilder& BeginParagraph() = 0;
    virtual IMarkdownDocumentBuilder& EndParagraph() = 0;
    // A non-empty literal gets a final LF when it lacks one.
    virtual IMarkdownDocumentBuilder& CodeBlock(const QString& literal, const QString& infoString) = 0;
    virtual IMarkdownDocumentBuilder& ThematicBreak() = 0;
    virtual IMarkdownDocumentBuilder& BeginBlockQuote() = 0;
    virtual IMarkdownDocumentBuilder& EndBlockQuote() = 0;
    // Tightness belongs to the list as a whole and is given up front; it is not a property of the
    // items.
    virtual IMarkdownDocumentBuilder& BeginBulletList(bool tight) = 0;
    // Only the list carries a number, as list items have none of their own: with startNumber 3,
    // the third item counts as 5.
    virtual IMarkdownDocumentBuilder& BeginOrderedList(int startNumber, bool tight) = 0;
    // Closes bullet and ordered lists alike, since both are of the one kind List.
    virtual IMarkdownDocumentBuilder& EndList() = 0;
    virtual IMarkdownDocumentBuilder& BeginListItem() = 0;
    // The item's next paragraph starts with the task checkbox.
    virtual IMarkdownDocumentBuilder& BeginTaskListItem(bool checked) = 0;
    // Also closes an item opened by BeginTaskListItem; there is no separate end for task items.
    virtual IMarkdownDocumentBuilder& EndListItem() = 0;
    // The entries go by column from the left: with {Left, Right}, a row of three cells gets Left,
    // Right and None.
    virtual IMarkdownDocumentBuilder& BeginTable(const std::vector<TMarkdownTableColumnAlignment>& alignments) = 0;
    virtual IMarkdownDocumentBuilder& EndTable() = 0;
    // The first row of a table is its header row.
    virtual IMarkdownDocumentBuilder& BeginTableRow() = 0;
    virtual IMarkdownDocumentBuilder& EndTableRow() = 0;
    virtual IMarkdownDocumentBuilder& Cell(const QString& value) = 0;
    // Aligned by the table's alignment for the cell's column, None beyond the given columns.
    virtual IMarkdownDocumentBuilder& BeginTableCell() = 0;
    virtual IMarkdownDocumentBuilder& EndTableCell() = 0;
    virtual IMarkdownDocumentBuilder& Text(const QString& value) = 0;
    virtual IMarkdownDocumentBuilder& Bold(const QString& value) = 0;
    virtual IMarkdownDocumentBuilder& BeginBold() = 0;
    virtual IMarkdownDocumentBuilder& EndBold() = 0;
    virtual IMarkdownDocumentBuilder& Italic(const QString& value) = 0;
    virtual IMarkdownDocumentBuilder& BeginItalic() = 0;
    virtual IMarkdownDocumentBuilder& EndItalic() = 0;
    virtual IMarkdownDocumentBuilder& Strikethrough(const QString& value) = 0;
    virtual IMarkdownDocumentBuilder& BeginStrikethrough() = 0;
    virtual IMarkdownDocumentBuilder& EndStrikethrough() = 0;
    virtual IMarkdownDocumentBuilder& Code(const QString& value) = 0;
    virtual IMarkdownDocumentBuilder& Math(const QString& literal, bool isDisplay) = 0;
    // TMarkdownNodeKind has a single Math kind, so block math cannot be recognised by a kind of
    // its own.
    virtual IMarkdownDocumentBuilder& MathBlock(const QString& literal) = 0;
    virtual IMarkdownDocumentBuilder& Link(const QString& caption, const QString& destination,
                                           const QString& title) = 0;
    virtual IMarkdownDocumentBuilder& BeginLink(const QString& destination, const QString& title) = 0;
    virtual IMarkdownDocumentBuilder& EndLink() = 0;
    // IMarkdownLink, the view a visitor gets of an image, exposes the destination and title but
    // not the alternative text.
    virtual IMarkdownDocumentBuilder& Image(const QString& altText, const QString& destination,
                                            const QString& title) = 0;
    virtual IMarkdownDocumentBuilder& HardLineBreak() = 0;
    virtual IMarkdownDocumentBuilder& SoftLineBreak() = 0;
    // The same document on every call; operations after Build keep changing it.
    virtual IMarkdownDocumentPtr Build() = 0;
};

using IMarkdownDocumentBuilderPtr = std::shared_ptr<IMarkdownDocumentBuilder>;

// Every operation works on the same stack and tree without a lock, so a builder belongs to one
// thread at a time.
class TMarkdownDocumentBuilderInstance : public IMarkdownDocumentBuilder {
public:
    // No operation of the interface starts a document, so the root must be in place when this
    // returns.
    TMarkdownDocumentBuilderInstance();

    IMarkdownDocumentBuilder& Heading(int level, const QString& caption) override;
    IMarkdownDocumentBuilder& BeginHeading(int level) override;
    IMarkdownDocumentBuilder& EndHeading() override;
    IMarkdownDocumentBuilder& Paragraph(const QString& value) override;
    IMarkdownDocumentBuilder& BeginParagraph() override;
    IMarkdownDocumentBuilder& EndParagraph() override;
    IMarkdownDocumentBuilder& CodeBlock(const QString& literal, const QString& infoString) override;
    IMarkdownDocumentBuilder& ThematicBreak() override;
    IMarkdownDocumentBuilder& BeginBlockQuote() override;
    IMarkdownDocumentBuilder& EndBlockQuote() override;
    IMarkdownDocumentBuilder& BeginBulletList(bool tight) override;
    IMarkdownDocumentBuilder& BeginOrderedList(int startNumber, bool tight) override;
    IMarkdownDocumentBuilder& EndList() override;
    IMarkdownDocumentBuilder& BeginListItem() override;
    IMarkdownDocumentBuilder& BeginTaskListItem(bool checked) override;
    IMarkdownDocumentBuilder& EndListItem() override;
    IMarkdownDocumentBuilder& BeginTable(const std::vector<TMarkdownTableColumnAlignment>& alignments) override;
    IMarkdownDocumentBuilder& EndTable() override;
    IMarkdownDocumentBuilder& BeginTableRow() override;
    IMarkdownDocumentBuilder& EndTableRow() override;
    IMarkdownDocumentBuilder& Cell(const QString& value) override;
    IMarkdownDocumentBuilder& BeginTableCell() override;
    IMarkdownDocumentBuilder& EndTableCell() override;
    IMarkdownDocumentBuilder& Text(const QString& value) override;
    IMarkdownDocumentBuilder& Bold(const QString& value) override;
    IMarkdownDocumentBuilder& BeginBold() override;
    IMarkdownDocumentBuilder& EndBold() override;
    IMarkdownDocumentBuilder& Italic(const QString& value) override;
    IMarkdownDocumentBuilder& BeginItalic() override;
    IMarkdownDocumentBuilder& EndItalic() override;
    IMarkdownDocumentBuilder& Strikethrough(const QString& value) override;
    IMarkdownDocumentBuilder& BeginStrikethrough() override;
    IMarkdownDocumentBuilder& EndStrikethrough() override;
    IMarkdownDocumentBuilder& Code(const QString& value) override;
    IMarkdownDocumentBuilder& Math(const QString& literal, bool isDisplay) override;
    IMarkdownDocumentBuilder& MathBlock(const QString& literal) override;
    IMarkdownDocumentBuilder& Link(const QString& caption, const QString& destination, const QString& title) override;
    IMarkdownDocumentBuilder& BeginLink(const QString& destination, const QString& title) override;
    IMarkdownDocumentBuilder& EndLink() override;
    IMarkdownDocumentBuilder& Image(const QString& altText, const QString& destination, const QString& title) override;
    IMarkdownDocumentBuilder& HardLineBreak() override;
    IMarkdownDocumentBuilder& SoftLineBreak() override;
    // The result shares its nodes with the builder, so finish building before another thread reads
    // the tree.
    IMarkdownDocumentPtr Build() override;

private:
    // Kept for the builder's whole life so that Build can return it repeatedly. Nodes are
    // reference counted, so a caller's pointer keeps the document alive after the builder is gone.
    IMarkdownDocumentPtr FDocument;
    // Typed as the node class because IMarkdownDocument only reads children and has no operation
    // to add one.
    TNodePtr<TMarkdownDocumentNode> FRoot;
    // Innermost open container last.
    std::vector<TNodePtr<TMarkdownAstNode>> FOpenNodes;
    // One alignment array per open table, innermost last.
    std::vector<std::vector<TMarkdownTableColumnAlignment>> FTableAlignments;
    // Bridges two calls: BeginTaskListItem knows the checkbox, but the paragraph it belongs in is
    // opened later.
    QString FPendingTaskMarkerName;

    // The const covers the builder's own members, not the node, so callers may add children
    // through the result.
    TMarkdownAstNode& CurrentParent() const;
    // Refuses a node of this kind where the current parent cannot hold it.
    void CheckNesting(TMarkdownNodeKind kind) const;
    // A refused node must leave the tree unchanged, so nesting has to be checked before the child
    // list is touched.
    void AddNode(const TNodePtr<TMarkdownAstNode>& node);
    // For containers, which must stay reachable after the call: BeginBlockQuote and then
    // BeginParagraph leave the quote and the paragraph as the last two entries of FOpenNodes.
    void OpenNode(const TNodePtr<TMarkdownAstNode>& node);
    // The kind says which container the caller means to end: with a list, an item and a paragraph
    // open, Paragraph matches the innermost entry and List does not.
    void CloseNode(TMarkdownNodeKind kind);
};

struct TMarkdownDocumentBuilder {
    // The shared pointer owns the builder only; documents from Build are kept by their own
    // reference counts.
    static std::shared_ptr<IMarkdownDocumentBuilder> Create();
};

} // namespace Lumora
