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

} // namespace Lumora
