#pragma once

#include "lumora/layout/display/display_list.h"
#include "lumora/layout/display/layout_geometry.h"
#include "lumora/layout/display/painter.h"
#include "lumora/layout/theme/theme.h"

#include <QString>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

namespace Lumora {

// Told when a block override or a layout document processor fails; the caller of a layout implements it and
// passes it as a nullable pointer (absent: failures propagate as exceptions).
class IMarkdownExtensionErrorSink : public virtual IInterface {
public:
    virtual void ExtensionFailed(const QString& extension, const std::exception& error) = 0;
};

// Drawing surface of an extension. Positions are layout units in the display list's own coordinates, colours
// ARGB, angles in degrees from +X towards +Y.
class IExtensionCanvas : public virtual IInterface {
public:
    virtual TLayoutSizeF MeasureText(const QString& text, const TMarkdownFontStyle& font) = 0;
    virtual void DrawText(const TLayoutPointF& topLeft, const QString& text, const TMarkdownFontStyle& font,
                          uint32_t color) = 0;
    virtual void DrawLine(const TLayoutPointF& startPoint, const TLayoutPointF& endPoint, uint32_t color,
                          float strokeWidth) = 0;
    virtual void DrawDashedLine(const TLayoutPointF& startPoint, const TLayoutPointF& endPoint, uint32_t color,
                                float strokeWidth) = 0;
    virtual void FillRectangle(const TLayoutRectF& bounds, uint32_t color) = 0;
    virtual void DrawRectangle(const TLayoutRectF& bounds, uint32_t strokeColor, float strokeWidth) = 0;
    virtual void FillAndStrokeRectangle(const TLayoutRectF& bounds, uint32_t fillColor, uint32_t strokeColor,
                                        float strokeWidth) = 0;
    virtual void FillPolygon(const std::vector<TLayoutPointF>& points, uint32_t color) = 0;
    virtual void DrawPolygon(const std::vector<TLayoutPointF>& points, uint32_t strokeColor, float strokeWidth) = 0;
    virtual void FillAndStrokePolygon(const std::vector<TLayoutPointF>& points, uint32_t fillColor,
                                      uint32_t strokeColor, float strokeWidth) = 0;
    virtual void FillWedge(const TLayoutPointF& center, float outerRadius, float innerRadius, float startAngle,
                           float sweepAngle, uint32_t color) = 0;
    virtual void DrawWedge(const TLayoutPointF& center, float outerRadius, float innerRadius, float startAngle,
                           float sweepAngle, uint32_t strokeColor, float strokeWidth) = 0;
    virtual void FillAndStrokeWedge(const TLayoutPointF& center, float outerRadius, float innerRadius, float startAngle,
                                    float sweepAngle, uint32_t fillColor, uint32_t strokeColor, float strokeWidth) = 0;
    virtual void DrawImage(const TLayoutRectF& bounds, const QString& source, const QString& altText) = 0;
    virtual void SaveState() = 0;
    virtual void SetClip(const TLayoutRectF& bounds) = 0;
    virtual void RestoreState() = 0;
};

using IExtensionCanvasPtr = std::shared_ptr<IExtensionCanvas>;

// What an override is given for one call. References returned here are valid only during that call.
class ILayoutBlockContext : public virtual IInterface {
public:
    virtual ITextMeasurer& GetMeasurer() = 0;
    virtual const TMarkdownTheme& GetTheme() const = 0;
    // The width available to the block: the content's right edge minus the block's left edge.
    virtual float GetWidth() const = 0;
    virtual IExtensionCanvas& GetCanvas() = 0;
};

class ILayoutBlockOverride : public virtual IInterface {
public:
    // Identifies the override (for example "lumora.chart") to the error sink.
    virtual QString GetName() const = 0;
    virtual bool CanHandle(const IMarkdownNodePtr& node) = 0;
    // Draws the block with its top at the absolute y Top and returns the height used. Positions go to the
    // canvas unchanged: x = 0 is the canvas origin, and the drawing must stay within GetWidth().
    virtual float Layout(const IMarkdownNodePtr& node, ILayoutBlockContext& context, float top) = 0;
};

using ILayoutBlockOverridePtr = std::shared_ptr<ILayoutBlockOverride>;

// A height an override may return. Negative, NaN or infinite heights count as a failure of the override, to be
// handled like an exception it raised (its items removed, the sink told, built-in layout instead).
bool IsValidBlockHeight(float height);

// The context of one override call, made by the engine. The canvas is created on first use and appends to
// Items with Node on every item and the Text role for text runs. Measurer, theme and items must outlive it.
class TLayoutBlockContext final : public ILayoutBlockContext {
public:
    TLayoutBlockContext(ITextMeasurer& measurer, const TMarkdownTheme& theme, float width,
                        std::vector<IDisplayItemPtr>& items, IMarkdownNodePtr node);

    ITextMeasurer& GetMeasurer() override { return FMeasurer; }
    const TMarkdownTheme& GetTheme() const override { return FTheme; }
    float GetWidth() const override { return FWidth; }
    IExtensionCanvas& GetCanvas() override;

private:
    ITextMeasurer& FMeasurer;
    const TMarkdownTheme& FTheme;
    float FWidth;
    std::vector<IDisplayItemPtr>& FItems;
    IMarkdownNodePtr FNode;
    IExtensionCanvasPtr FCanvas;
};

// Process-wide list of block overrides, filled on the user-interface thread before layouts run; no lock.
class TLayoutBlockOverrideRegistry {
public:
    struct TRegistration {
        ILayoutBlockOverridePtr Handler;
        int Priority = 0;
        int Ordinal = 0;
    };

    TLayoutBlockOverrideRegistry() = delete;

    // Appends with the next ordinal.
    static void Register(const ILayoutBlockOverridePtr& handler, int priority);
    // Among the handlers accepting the node: the highest priority, then the earliest registration.
    // Exceptions from CanHandle propagate.
    static bool TryFind(const IMarkdownNodePtr& node, ILayoutBlockOverridePtr& handler);
    // A registration with exactly that priority whose handler's name equals name (case-sensitive).
    static bool IsRegistered(const QString& name, int priority);
    // Removes every registration and restarts the ordinals at 0.
    static void Clear();
    // Removes every registration of that handler; the ordinal counter goes on. False when there was none.
    static bool Unregister(const ILayoutBlockOverridePtr& handler);
    static int Count();
};

// Registers on construction and unregisters on destruction, so that a test or a plug-in leaves nothing behind.
class TScopedBlockOverride {
public:
    TScopedBlockOverride(ILayoutBlockOverridePtr handler, int priority);
    ~TScopedBlockOverride();
    TScopedBlockOverride(const TScopedBlockOverride&) = delete;
    TScopedBlockOverride& operator=(const TScopedBlockOverride&) = delete;

private:
    ILayoutBlockOverridePtr FHandler;
};

} // namespace Lumora
