#pragma once

#include "lumora/core/ast/ast_interfaces.h"
#include "lumora/layout/display/display_list.h"
#include "lumora/layout/display/layout_geometry.h"
#include "lumora/layout/display/painter.h"
#include "lumora/layout/overrides/block_overrides.h"
#include "lumora/layout/theme/theme.h"

#include <QString>
#include <memory>

namespace Lumora {

// Natural sizes of images, as far as the caller has loaded them.
class IMarkdownImageSizeProvider : public virtual IInterface {
public:
    virtual bool TryGetImageSize(const QString& source, TLayoutSizeF& size) = 0;
};

// Open or closed state of collapsible sections; openByDefault is the answer for a section without state.
class IMarkdownDisclosureState : public virtual IInterface {
public:
    virtual bool IsDisclosureOpen(int key, bool openByDefault) = 0;
};

// The top-level blocks FirstBlockIndex .. FirstBlockIndex + OldBlockCount - 1 of a previous layout were
// replaced by NewBlockCount new blocks.
struct TLayoutBlockRange {
    int FirstBlockIndex = 0;
    int OldBlockCount = 0;
    int NewBlockCount = 0;

    static TLayoutBlockRange Create(int firstBlockIndex, int oldBlockCount, int newBlockCount) {
        return {firstBlockIndex, oldBlockCount, newBlockCount};
    }
};

enum class TLayoutCommandKind : uint8_t { Block, Gap, QuoteBar, ListItem, AlertTitle, Disclosure };

// Where the next text of a list item starts, for the joins used when copying.
enum class TItemLineStart : uint8_t { OwnLine, AfterMarker, WithoutMarker };

// Lays documents out into display lists. Each call is independent and synchronous; nothing is kept
// between calls except the process-wide override registries.
class TMarkdownLayoutEngine {
public:
    // The callbacks are not owned and may be null; they must outlive the call.
    // Raises EMarkdownError for a missing document, theme or measurer and for a width that is negative,
    // NaN or infinite. Any of the three callbacks may be null.
    static IMarkdownDisplayListPtr LayoutDocument(const IMarkdownDocumentPtr& document, float availableWidth,
                                                  const TMarkdownTheme* theme, const ITextMeasurerPtr& measurer,
                                                  IMarkdownImageSizeProvider* imageSizes = nullptr,
                                                  IMarkdownExtensionErrorSink* extensionErrors = nullptr,
                                                  IMarkdownDisclosureState* disclosures = nullptr);
    static IMarkdownDisplayListPtr LayoutDocument(const IMarkdownDocumentPtr& document, float availableWidth,
                                                  const TMarkdownTheme& theme, const ITextMeasurerPtr& measurer,
                                                  IMarkdownImageSizeProvider* imageSizes = nullptr,
                                                  IMarkdownExtensionErrorSink* extensionErrors = nullptr,
                                                  IMarkdownDisclosureState* disclosures = nullptr) {
        return LayoutDocument(document, availableWidth, &theme, measurer, imageSizes, extensionErrors, disclosures);
    }

    // Lays out only the blocks of changedRange anew and moves the items of the others; the result equals a
    // full layout at the previous list's width.
    static IMarkdownDisplayListPtr UpdateLayout(const IMarkdownDisplayListPtr& previous,
                                                const IMarkdownDocumentPtr& document,
                                                const TLayoutBlockRange& changedRange, const TMarkdownTheme* theme,
                                                const ITextMeasurerPtr& measurer,
                                                IMarkdownImageSizeProvider* imageSizes = nullptr,
                                                IMarkdownExtensionErrorSink* extensionErrors = nullptr,
                                                IMarkdownDisclosureState* disclosures = nullptr);

    static void RegisterBlockOverride(const ILayoutBlockOverridePtr& handler, int priority);
    // Clears the block overrides and the layout document processors.
    static void ClearBlockOverrides();
};

// Lays a document out one top-level block at a time, in document order, so that what is laid out so far can be
// shown while the rest waits. LayoutDocument is one session run to its end: the finished list is the same.
class TMarkdownLayoutSession {
public:
    // The arguments and their checks are LayoutDocument's; the theme and the callbacks must outlive the session.
    // hiddenBlocks, when given, are the HiddenBlocks of an earlier session of the document whose sections are
    // open and closed as now, so that a long document is not looked through for them again.
    TMarkdownLayoutSession(const IMarkdownDocumentPtr& document, float availableWidth, const TMarkdownTheme* theme,
                           const ITextMeasurerPtr& measurer, IMarkdownImageSizeProvider* imageSizes = nullptr,
                           IMarkdownExtensionErrorSink* extensionErrors = nullptr,
                           IMarkdownDisclosureState* disclosures = nullptr,
                           const std::vector<bool>* hiddenBlocks = nullptr);
    ~TMarkdownLayoutSession();
    TMarkdownLayoutSession(const TMarkdownLayoutSession&) = delete;
    TMarkdownLayoutSession& operator=(const TMarkdownLayoutSession&) = delete;

    // The document's top-level blocks, and how many of them are laid out.
    int BlockCount() const;
    // Which top-level blocks closed sections hide.
    const std::vector<bool>& HiddenBlocks() const;
    int LaidOutBlockCount() const;
    bool IsComplete() const { return LaidOutBlockCount() == BlockCount(); }
    // Where the next block would start its spacing: the bottom of the blocks laid out, without the padding.
    float Bottom() const;
    // False when every block is laid out.
    bool LayoutNextBlock();
    // Before any block is laid out: leaves the blocks before block out, as empty blocks at bottom, and goes on
    // from there, for a provisional layout of a place further on while the whole is laid out from the start.
    void SkipTo(int block, float bottom);
    // The blocks laid out so far, as the list of a document that ends after them, at least height high. It
    // shares the items with the session and with the lists made before it.
    IMarkdownDisplayListPtr LaidOut(float height = 0) const;
    // Lays out the rest; the whole list.
    IMarkdownDisplayListPtr Finish();

private:
    struct TState;
    std::unique_ptr<TState> FState;
};

} // namespace Lumora
