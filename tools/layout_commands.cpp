// Commands over the theme and the layout: theme, layout, render.
#include "tools/core/tool_support.h"
#include "tools/picture_output.h"

#include "app/common/files/errors.h"
#include "app/common/files/file_read.h"
#include "lumora/core/base/format.h"
#include "lumora/graphics/mermaid/mermaid_block_override.h"
#include "lumora/layout/display/display_list_dump.h"
#include "lumora/layout/display/display_list_renderer.h"
#include "lumora/layout/display/fixed_metrics.h"
#include "lumora/layout/engine/layout_engine.h"
#include "lumora/layout/interaction/zoom_steps.h"
#include "lumora/layout/overrides/layout_document_processors.h"
#include "lumora/layout/theme/theme.h"
#include "lumora/viewer/images/viewer_image_loading.h"
#include "lumora/viewer/painting/qt_painter.h"
#include "lumora/viewer/shared/viewer_functions.h"

#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <cmath>

using namespace Lumora;
using namespace LumoraTool;

namespace {

// Prints a preset or checks a theme file. A file that cannot be read is thrown to main as an error
// of the tool, while a file that reads but does not load is a result of the check: its message
// goes to standard output and the exit code is 1.
int Theme(const QStringList& args) {
    if (args.isEmpty() || (args.size() == 1 && args[0] == QLatin1String("--dark"))) {
        const TMarkdownThemePreset preset = args.isEmpty() ? TMarkdownThemePreset::Light : TMarkdownThemePreset::Dark;
        Out() << TMarkdownTheme::CreatePreset(preset).SaveToJson() << '\n';
        return 0;
    }
    if (args.size() != 2 || args[0] != QLatin1String("--check"))
        return Usage();
    // As the programs read it: a FIFO or a device is never opened, a file past the bound never read.
    QByteArray bytes;
    // ReadBoundedFile reports trouble in two ways, by returning false and by throwing. The false
    // case is turned into the same exception, so both leave through one handler with the path in
    // the message.
    try {
        if (!Vesk::ReadBoundedFile(args[1], Vesk::MaxSettingsFileBytes, bytes))
            throw Vesk::EInOutError(QStringLiteral("no such file"));
    } catch (const Vesk::EInOutError& error) {
        throw EMarkdownError(FormatText(QStringLiteral("cannot read %s: %s"), {args[1], error.Message()}));
    }
    TMarkdownTheme theme;
    // Only the load is guarded here, so the message printed is always about the content of the
    // theme, never about reaching the file.
    try {
        theme.LoadFromJson(QString::fromUtf8(bytes));
    } catch (const EMarkdownError& error) {
        Out() << error.Message() << '\n';
        return 1;
    }
    Out() << "ok\n";
    return 0;
}

// Sections named with --open are open; every other section keeps its default state.
class TOpenSections : public IMarkdownDisclosureState {
public:
    // A key can open a section but not close one: a section open by default stays open whether it
    // is listed or not.
    bool IsDisclosureOpen(int key, bool openByDefault) override { return openByDefault || Keys.contains(key); }
    // Filled by ParseOpenKey before the layout asks; a key given twice changes nothing, as only
    // membership counts.
    QList<int> Keys;
};

// "--open KEY" at args[i]; false when the key is missing or no number.
bool ParseOpenKey(const QStringList& args, qsizetype& i, TOpenSections& sections) {
    // Without a value i stays where it is, and the caller answers false with the usage text.
    if (i + 1 >= args.size())
        return false;
    bool ok = false;
    // Moves the caller's index onto the value, so its loop steps past it: for "--open 120" at
    // index 0, i becomes 1 and 120 is added. The value is taken whatever it looks like, even with
    // a leading dash.
    const int key = args[++i].toInt(&ok);
    if (ok)
        sections.Keys.append(key);
    return ok;
}

// The block overrides of charts and diagrams with their document processors, as the editor registers them.
void RegisterDiagramOverrides() {
    // Has to run before ParseForLayout, which applies the processors registered by then. Both
    // commands call it while still reading their arguments, so that order holds wherever
    // --diagrams stands.
    RegisterChartAndDiagramOverrides();
}

// Parsed as the viewer model does it: the registered layout document processors attach their models.
IMarkdownDocumentPtr ParseForLayout(const TSourceOptions& options) {
    // The dialect comes from the options; the commands here set only the file name, so the default
    // dialect applies.
    const IMarkdownDocumentPtr document = TMarkdown::Parse(ReadSource(options), options.Dialect);
    TLayoutDocumentProcessorRegistry::Process(document, nullptr);
    return document;
}

// Prints the display list of a document instead of painting it. The file name may be left out, and
// the empty name then stands for standard input, as "-" does.
int Layout(const QStringList& args) {
    float width = 800;
    TOpenSections sections;
    int zoom = DefaultZoomPercent;
    bool dark = false;
    // LayoutNeedsGui looks for the same option in the raw arguments; the two must agree, or the
    // font measurer below would run without a GUI application.
    bool fixedMetrics = false;
    TSourceOptions options;
    bool haveFile = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        bool ok = true;
        if (arg == QLatin1String("--width") && i + 1 < args.size()) {
            width = args[++i].toFloat(&ok);
        } else if (arg == QLatin1String("--zoom") && i + 1 < args.size()) {
            zoom = args[++i].toInt(&ok);
            // Both limits are themselves allowed.
            ok = ok && zoom >= MinZoomPercent && zoom <= MaxZoomPercent;
        } else if (arg == QLatin1String("--dark")) {
            dark = true;
        } else if (arg == QLatin1String("--fixed-metrics")) {
            fixedMetrics = true;
        } else if (arg == QLatin1String("--diagrams")) {
            RegisterDiagramOverrides();
        } else if (arg == QLatin1String("--open")) {
            ok = ParseOpenKey(args, i, sections);
        } else if ((arg.startsWith(QLatin1Char('-')) && arg != QLatin1String("-")) || haveFile) {
            // Reached by an unknown option, by an option whose value is missing, and by a second
            // file name.
            ok = false;
        } else {
            options.FileName = arg;
            haveFile = true;
        }
        if (!ok)
            return Usage();
    }
    // Zoom works through the theme alone: 150 gives a factor of 1.5 on its sizes, while the width
    // goes to the layout unscaled. At zoom 200 and width 800 the larger text still wraps within
    // 800.
    const TMarkdownTheme theme =
        TMarkdownTheme::CreatePreset(dark ? TMarkdownThemePreset::Dark : TMarkdownThemePreset::Light)
            .Scaled(static_cast<float>(zoom) / 100.0f);
    const IMarkdownDocumentPtr document = ParseForLayout(options);
    TMarkdownViewerShared::RegisterDefaultHighlighters();
    // The fixed measurer is the starting value, so the one that uses real fonts is created only
    // when it is wanted and a GUI application exists.
    ITextMeasurerPtr measurer = std::make_shared<TFixedMetricsMeasurer>();
    if (!fixedMetrics)
        measurer = TMarkdownQtPainter::CreateMeasurer();
    // No image provider is passed, so unlike render this command never opens the pictures a
    // document names.
    const IMarkdownDisplayListPtr list =
        TMarkdownLayoutEngine::LayoutDocument(document, width, theme, measurer, nullptr, nullptr, &sections);
    DumpDisplayList(*list, WriteOut);
    return 0;
}

// Local images of the rendered file, read once as the layout asks for them, keyed as the viewer keys them;
// web addresses are not fetched and fail, as in the window with remote images off.
class TRenderImages final : public IMarkdownImageSizeProvider {
public:
    // The scale is the zoom as a factor, the same one the theme is scaled by, so pictures grow
    // along with the text.
    TRenderImages(const QString& documentFolder, float scale) : FDocumentFolder(documentFolder), FScale(scale) {}

    // Reports pixels times scale: a picture of 400 x 300 at zoom 150 takes 600 x 450. On failure
    // the size is left as it was.
    bool TryGetImageSize(const QString& source, TLayoutSizeF& size) override {
        const QImage picture = Picture(source);
        if (picture.isNull())
            return false;
        size = TLayoutSizeF{float(picture.width()) * FScale, float(picture.height()) * FScale};
        return true;
    }

    // Serves both the layout, through TryGetImageSize, and the painter, through the callbacks in
    // RenderPage, so the size laid out and the picture drawn come from the same load.
    QImage Picture(const QString& source) {
        const QString key = ImageKeyOf(source, QString(), FDocumentFolder, false);
        auto it = FPictures.constFind(key);
        // A failed load is stored as well, as a null image, so a missing file is tried once
        // however often the page names it.
        if (it == FPictures.constEnd()) {
            QImage picture;
            // A key holding "://" is an address and not a path, so it stays a null picture and no
            // file is looked for.
            if (!IsUnresolvedImageKey(key) && !key.contains(QLatin1String("://")))
                TryLoadPictureFile(key, picture);
            it = FPictures.insert(key, picture);
        }
        // The iterator is valid on both paths, since insert returns the new entry. QImage shares
        // its pixels, so the copy returned is cheap.
        return *it;
    }

private:
    // Empty when the document comes from standard input, which has no folder to resolve relative
    // names against.
    QString FDocumentFolder;
    float FScale;
    QHash<QString, QImage> FPictures;
};

// The whole page of a document as the viewer paints it.
QImage RenderPage(const TSourceOptions& options, float width, int zoom, bool dark, TOpenSections& sections) {
    const TMarkdownTheme theme =
        TMarkdownTheme::CreatePreset(dark ? TMarkdownThemePreset::Dark : TMarkdownThemePreset::Light)
            .Scaled(static_cast<float>(zoom) / 100.0f);
    const IMarkdownDocumentPtr document = ParseForLayout(options);
    // Registered before the layout, which is where code blocks would need them.
    TMarkdownViewerShared::RegisterDefaultHighlighters();
    // An empty name and "-" both mean standard input here, matching how the commands fill in the
    // options.
    const bool fromStandardInput = options.FileName.isEmpty() || options.FileName == QLatin1String("-");
    TRenderImages images(fromStandardInput ? QString() : QFileInfo(options.FileName).absolutePath(),
                         static_cast<float>(zoom) / 100.0f);
    // Laid out with the same fonts the page is painted with, as the viewer does.
    const IMarkdownDisplayListPtr list = TMarkdownLayoutEngine::LayoutDocument(
        document, width, theme, TMarkdownQtPainter::CreateMeasurer(), &images, nullptr, &sections);
    // Content that does not wrap can be wider than the page, and the image grows to hold it: a
    // width of 800 with content 1033.2 wide gives 1034 pixels. Rounding up keeps the last partial
    // column.
    const int imageWidth = static_cast<int>(std::ceil(std::max(list->Width(), list->ContentWidth())));
    // A document without content may have no height, and a QImage of zero height is a null image;
    // one row keeps it valid.
    const int imageHeight = std::max(1, static_cast<int>(std::ceil(list->Height())));
    // A page beyond a gigabyte of pixels is a runaway layout, not a picture anyone wants.
    if (static_cast<qint64>(imageWidth) * imageHeight > (qint64(1) << 28))
        throw EMarkdownError(FormatText(QStringLiteral("page of %d x %d pixels is too large"),
                                        {int64_t(imageWidth), int64_t(imageHeight)}));
    // At four bytes a pixel the limit above is exactly one gigabyte: 2^28 is 268,435,456 pixels,
    // so a page 20000 wide may be 13421 high but not 13422.
    QImage image(imageWidth, imageHeight, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialized memory, so it is cleared before anything is painted.
    image.fill(Qt::transparent);
    {
        // The block ends the painter before the image is returned; a QPainter must not still be
        // active on an image that is handed on.
        QPainter canvas(&image);
        TMarkdownQtPainter painter(&canvas, 96);
        // The layout has already asked for the sizes, so these lookups mostly hit pictures that
        // are loaded. The callbacks hold a reference to images, which outlives the painter.
        painter.SetImageResolver([&images](const QString& source) { return images.Picture(source); });
        // Nothing is still loading here: an image without a picture has failed.
        painter.SetBrokenImageQuery([&images](const QString& source) { return images.Picture(source).isNull(); });
        TMarkdownDisplayListRenderer::Render(list, painter, TLayoutRectF::Create(0, 0, imageWidth, imageHeight),
                                             theme.BackgroundColor());
    }
    return image;
}

// Takes the options of layout except --fixed-metrics, since painting needs real fonts, and exactly
// two names: the source, where "-" is standard input, and the picture to write.
int Render(const QStringList& args) {
    float width = 800;
    TOpenSections sections;
    int zoom = DefaultZoomPercent;
    bool dark = false;
    QStringList files;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        bool ok = true;
        if (arg == QLatin1String("--width") && i + 1 < args.size()) {
            width = args[++i].toFloat(&ok);
            // The width becomes the width of an image, so zero, negative values and anything above
            // 20000 are refused.
            ok = ok && width > 0 && width <= 20000;
        } else if (arg == QLatin1String("--zoom") && i + 1 < args.size()) {
            zoom = args[++i].toInt(&ok);
            ok = ok && zoom >= MinZoomPercent && zoom <= MaxZoomPercent;
        } else if (arg == QLatin1String("--dark")) {
            dark = true;
        } else if (arg == QLatin1String("--diagrams")) {
            RegisterDiagramOverrides();
        } else if (arg == QLatin1String("--open")) {
            ok = ParseOpenKey(args, i, sections);
        } else if (arg.startsWith(QLatin1Char('-')) && arg != QLatin1String("-")) {
            ok = false;
        } else {
            // Names are only collected here; their number is checked once all arguments are read,
            // so options may follow them.
            files << arg;
        }
        if (!ok)
            return Usage();
    }
    if (files.size() != 2)
        return Usage();
    TSourceOptions options;
    options.FileName = files[0];
    // The source is given as an empty name for standard input, which is no file on disk. The page
    // is passed as a function, to be rendered when WritePictureOutput calls it; it captures locals
    // by reference and is valid only during this call.
    WritePictureOutput(files[0] == QLatin1String("-") ? QString() : files[0], files[1],
                       [&] { return RenderPage(options, width, zoom, dark, sections); });
    return 0;
}

// Runs on the raw arguments before they are parsed, so it only looks for the text of the option,
// at any position. Without it real fonts are measured, which takes a GUI application.
bool LayoutNeedsGui(const QStringList& args) {
    return !args.contains(QStringLiteral("--fixed-metrics"));
}

// Painting uses fonts whatever the options are, so render asks for the GUI application every time.
bool Always(const QStringList&) {
    return true;
}

// The null entry is the GUI question left out: main tests it before calling and then creates a
// plain QCoreApplication.
const TToolCommandRegistration ThemeCommand{
    {"theme",
     "  theme [--dark]   print the JSON of the light (or dark) theme preset\n"
     "  theme --check FILE\n"
     "                   load a theme file; print 'ok' or the error, exiting 1 on error\n",
     nullptr, Theme}};
const TToolCommandRegistration LayoutCommand{
    {"layout",
     "  layout [--width W] [--fixed-metrics] [--dark] [--zoom Z] [--open KEY]... [--diagrams] [FILE|-]\n"
     "                   print the display list of a Markdown file (GFM) laid out at width W\n"
     "                   (default 800) with the light (or dark) theme at zoom Z percent (default\n"
     "                   100), measuring text with the installed fonts or, with --fixed-metrics,\n"
     "                   0.5 x size per character, line 1.25 x size, baseline 1.0 x size;\n"
     "                   --open KEY opens the collapsible section of that key (its source offset);\n"
     "                   --diagrams draws charts and diagrams as the editor does\n",
     LayoutNeedsGui, Layout}};
const TToolCommandRegistration RenderCommand{
    {"render",
     "  render [--width W] [--zoom Z] [--dark] [--open KEY]... [--diagrams] FILE OUT.png\n"
     "                   lay FILE out with the installed fonts at width W (default 800) and zoom\n"
     "                   Z percent (default 100) and write the whole page as a PNG image;\n"
     "                   local images are read relative to FILE's folder, web images not fetched\n"
     "                   (drawn crossed out, as images that fail);\n"
     "                   --diagrams draws charts and diagrams as the editor does\n",
     Always, Render}};

} // namespace
