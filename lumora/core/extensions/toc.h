#pragma once

#include "lumora/core/ast/ast_interfaces.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <iterator>
#include <memory>
#include <vector>

namespace Lumora {

// One heading of a table of contents, with the entries of the headings nested under it.
class IMarkdownTocEntry : public virtual IInterface {
public:
    virtual QString GetCaption() const = 0;
    virtual int GetLevel() const = 0;
    // Without the leading "#".
    virtual QString GetAnchor() const = 0;
    virtual int GetSourceLine() const = 0;
    virtual int GetChildCount() const = 0;
    // 0-based; an index outside the child list throws std::out_of_range.
    virtual std::shared_ptr<IMarkdownTocEntry> GetChild(int index) const = 0;
};

using IMarkdownTocEntryPtr = std::shared_ptr<IMarkdownTocEntry>;

class IMarkdownToc : public virtual IInterface {
public:
    virtual int GetEntryCount() const = 0;
    // 0-based; an index outside the entry list throws std::out_of_range.
    virtual IMarkdownTocEntryPtr GetEntry(int index) const = 0;

    // Walks the top-level entries in order: for (const auto& entry : *toc).
    class TIterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = IMarkdownTocEntryPtr;
        using difference_type = int;
        using pointer = void;
        using reference = IMarkdownTocEntryPtr;

        TIterator(const IMarkdownToc* toc, int index) : FToc(toc), FIndex(index) {}
        IMarkdownTocEntryPtr operator*() const { return FToc->GetEntry(FIndex); }
        TIterator& operator++() {
            ++FIndex;
            return *this;
        }
        bool operator==(const TIterator& other) const { return FIndex == other.FIndex; }

    private:
        const IMarkdownToc* FToc;
        int FIndex;
    };

    TIterator begin() const { return TIterator(this, 0); }
    TIterator end() const { return TIterator(this, GetEntryCount()); }
};

using IMarkdownTocPtr = std::shared_ptr<IMarkdownToc>;

class TMarkdownTocEntry : public IMarkdownTocEntry {
public:
    TMarkdownTocEntry(const QString& caption, const QString& anchor, int level, int sourceLine);
    ~TMarkdownTocEntry() override;
    TMarkdownTocEntry(const TMarkdownTocEntry&) = delete;
    TMarkdownTocEntry& operator=(const TMarkdownTocEntry&) = delete;

    int Level() const { return FLevel; }
    void AddChild(const IMarkdownTocEntryPtr& child);

    QString GetCaption() const override { return FCaption; }
    int GetLevel() const override { return FLevel; }
    QString GetAnchor() const override { return FAnchor; }
    int GetSourceLine() const override { return FSourceLine; }
    int GetChildCount() const override { return static_cast<int>(FChildren.size()); }
    IMarkdownTocEntryPtr GetChild(int index) const override;

private:
    QString FCaption;
    int FLevel;
    QString FAnchor;
    int FSourceLine;
    std::vector<IMarkdownTocEntryPtr> FChildren;
};

class TMarkdownTocInstance : public IMarkdownToc {
public:
    void AddEntry(const IMarkdownTocEntryPtr& entry);

    int GetEntryCount() const override { return static_cast<int>(FEntries.size()); }
    IMarkdownTocEntryPtr GetEntry(int index) const override;

private:
    std::vector<IMarkdownTocEntryPtr> FEntries;
};

// Fills one table of contents; use a new builder for every document.
class TMarkdownTocBuilder {
public:
    TMarkdownTocBuilder();

    // The slug itself the first time, then the slug with "-1", "-2", ..., skipping every anchor already
    // handed out, so that no two headings of a document share an anchor.
    QString UniqueAnchor(const QString& slug);
    // Nests the entry under the last open entry of a lower level, or at the top.
    void AddHeadingEntry(const std::shared_ptr<TMarkdownTocEntry>& entry);
    const std::shared_ptr<TMarkdownTocInstance>& Toc() const { return FToc; }

private:
    std::shared_ptr<TMarkdownTocInstance> FToc;
    std::vector<std::shared_ptr<TMarkdownTocEntry>> FOpenEntries;
    // The next suffix to try for a slug; 0 while the slug has not been handed out.
    QHash<QString, int> FAnchorUsage;
    QSet<QString> FUsedAnchors;
};

struct TMarkdownToc {
    // Every heading of the document in order, block quotes and lists included. Throws EMarkdownError
    // for a null document.
    static std::shared_ptr<IMarkdownToc> FromDocument(const IMarkdownDocumentPtr& document);
    // The first heading whose anchor, made as FromDocument makes it, equals anchor (given without "#",
    // compared case-sensitively). Throws EMarkdownError for a null document.
    static bool TryFindHeading(const IMarkdownDocumentPtr& document, const QString& anchor,
                               TNodePtr<IMarkdownHeading>& heading);
    // The anchors of the document's headings in document order, as FromDocument makes them, kept apart also
    // from those that anchors handed out before: the pieces of a document, taken in order with one builder,
    // get the anchors of the whole. Throws EMarkdownError for a null document.
    static std::vector<QString> HeadingAnchors(const IMarkdownDocumentPtr& document, TMarkdownTocBuilder& anchors);
};

// The heading's text without markup: literals of text, code and math; one blank per line break.
QString HeadingPlainText(const IMarkdownNodePtr& heading);
// Lower-cased letters, digits and "_" of the caption, with blanks and "-" as "-"; everything else dropped.
QString AnchorSlug(const QString& caption);

} // namespace Lumora
