#pragma once

#include "lumora/graphics/images/image_svg.h"
#include "lumora/graphics/raster/pixel_raster.h"
#include "lumora/graphics/raster/rasterizer.h"
#include "lumora/graphics/svg/image_svg_paint_servers.h"
#include "lumora/graphics/svg/image_svg_style.h"
#include "lumora/graphics/svg/image_svg_xml.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <memory>
#include <vector>

namespace Lumora {

// The state an element draws with: user space to raster pixels, inherited style, and the combined clip and
// mask coverage (one byte a pixel; null for none).
struct TSvgFrame {
    TSvgMatrix Matrix;
    TSvgStyle Style;
    std::shared_ptr<const std::vector<uint8_t>> Mask;
    int Depth = 0;
    // Bytes of a mask this frame made itself, given back to the budget when it is popped.
    int64_t OwnedMaskBytes = 0;
};

// What one picture may cost. Outside input must not freeze the viewer or exhaust memory: fan-out through
// nested use elements, huge fills, and deep stacks of filter layers or masks all stop with a message. The
// drawing limits grow with the raster, so that a large picture may paint each of its pixels many times.
struct TSvgRenderBudget {
    static constexpr int64_t MaxElements = 250000;              // start tags walked, references included
    static constexpr int64_t MaxWalkedText = 64 * 1024 * 1024;  // characters walked, references included
    static constexpr int64_t BaseEdgeRows = int64_t(16) << 20;  // rows each edge of a fill spans, plus...
    static constexpr int64_t EdgeRowsPerPixel = 4;              // ... this many per raster pixel
    static constexpr int64_t BasePixels = int64_t(16) << 20;    // pixels blended, made or filtered, plus...
    static constexpr int64_t PixelsPerPixel = 32;               // ... this many per raster pixel
    static constexpr int64_t MaxLiveBytes = int64_t(1) << 30;   // layers, masks and tiles held at once
    static constexpr int64_t BaseFillPoints = int64_t(1) << 20; // points one fill holds, stroke pieces too...
    static constexpr int64_t CharsPerFillPoint = 8;             // ... and one more per this many characters

    int64_t Elements = 0;
    int64_t WalkedText = 0;
    int64_t EdgeRows = 0;
    int64_t Pixels = 0;
    int64_t LiveBytes = 0;
    // The drawing limits of the picture being drawn.
    int64_t MaxEdgeRows = BaseEdgeRows;
    int64_t MaxPixels = BasePixels;
    int64_t MaxFillPoints = BaseFillPoints;
};

// Draws one SVG document of the supported subset into premultiplied pixels without any platform graphics.
// Anything outside the subset that cannot be ignored raises ESvgUnsupported, and the picture fails. One
// object draws one picture; after a failure it is only good for being destroyed.
class TNativeSvgRenderer {
public:
    // At most this many fragment walks at once: the document, then each use, pattern and mask being drawn.
    static constexpr int MaxFragmentDepth = 8;

    TNativeSvgRenderer() = default;
    virtual ~TNativeSvgRenderer();
    TNativeSvgRenderer(const TNativeSvgRenderer&) = delete;
    TNativeSvgRenderer& operator=(const TNativeSvgRenderer&) = delete;

    // The picture at its intrinsic size, scaled down to fit maxWidth x maxHeight where those are positive.
    TMarkdownSvgRaster Render(const QString& svg, float maxWidth, float maxHeight);
    // The work the last Render did.
    const TSvgRenderBudget& Budget() const { return FBudget; }

private:
    struct TDefinition {
        qsizetype Start = 0;
        qsizetype Stop = 0;
    };
    struct TClipCache {
        QString Id;
        TSvgMatrix Matrix;
        int Width = 0, Height = 0;
        std::shared_ptr<const std::vector<uint8_t>> Inherited;
        std::shared_ptr<const std::vector<uint8_t>> Result;
    };

    // Returns how many start tags the walk of the document from walkStart meets at least.
    int64_t CollectDefinitions(qsizetype walkStart);
    bool FindDefinition(const QString& id, QStringView& text) const;
    void RenderFragment(QStringView text);
    void PushFrame(const TSvgXmlElement& element);
    void PushCopy(const TSvgFrame& frame);
    void PopFrame();
    void SetMask(TSvgFrame& frame, std::vector<uint8_t> mask);
    void DrawUse(const TSvgXmlElement& element);
    void DrawElement(const TSvgXmlElement& element, const QString& lowerName);
    void DrawSubPaths(std::vector<TSvgSubPath> subPaths, bool fill);
    void DrawText(const TSvgXmlElement& element);
    void DrawImage(const TSvgXmlElement& element);
    void Fill(const TMarkdownContours& contours, const TMarkdownPaint& paint, TMarkdownFillRule rule,
              const std::shared_ptr<const std::vector<uint8_t>>& mask);
    TMarkdownPaint ResolvePaint(const QString& paintId, uint32_t color, const TSvgMatrix& matrix,
                                const TMarkdownContours& contours, float opacity);
    bool TryPatternPaint(const QString& id, const TSvgMatrix& matrix, const TMarkdownContours& contours,
                         TMarkdownPaint& paint);
    std::shared_ptr<const std::vector<uint8_t>> ClipMask(const QString& id, const TSvgFrame& frame);
    bool MaskFromElement(const QString& id, std::vector<uint8_t>& mask);
    // The content walked with the frame into a new transparent raster of that size.
    TMarkdownPixelRaster RenderOffscreen(int width, int height, const TSvgFrame& frame, QStringView content);
    void BeginFilterLayer(const std::vector<TSvgFilterStep>& steps);
    void EndFilterLayer();

    void ChargeElement();
    // A fill's outlines take memory for each point, however little of them is drawn.
    void CheckFillPoints(int64_t points) const;
    // A fill whose edges would take the rows they span beyond the budget is refused before it is scanned.
    void CheckEdgeRows(int64_t rows) const;
    void ChargePixels(int64_t pixels);
    void ChargeLive(int64_t bytes);
    void ReleaseLive(int64_t bytes) { FBudget.LiveBytes -= bytes; }

    QString FText;
    TMarkdownPixelRaster FRaster;
    TSvgPaintServers FServers;
    QHash<QString, TDefinition> FDefinitions; // offsets into FText, never copies
    int FFragmentDepth = 0;
    std::vector<TMarkdownPixelRaster> FLayers;
    std::vector<const std::vector<TSvgFilterStep>*> FPendingFilters;
    std::vector<int> FLayerDepths;
    std::vector<TSvgFrame> FStack;
    int FDepth = 0;
    int FSkipUntilDepth = 0;
    bool FSkipping = false;
    TClipCache FLastClip;
    TSvgRenderBudget FBudget;
};

// The registered SVG hook: the bytes as UTF-8 through TNativeSvgRenderer. False with an empty raster on any
// failure; message, when given, receives the renderer's reason.
bool TryRenderNativeSvg(const QByteArray& bytes, float maxWidth, float maxHeight, TMarkdownSvgRaster& raster,
                        QString* message = nullptr);
void RegisterNativeSvgRasterizer();

} // namespace Lumora
