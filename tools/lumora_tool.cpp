// Developer driver over the library, for scripted checks and benchmarks.
#include "lumora/core/facade/markdown.h"
#include "lumora/core/text/text_file_format.h"
#include "lumora/core/extensions/toc.h"
#include "lumora/layout/display/display_list_dump.h"
#include "lumora/layout/display/fixed_metrics.h"
#include "lumora/layout/engine/layout_engine.h"
#include "lumora/layout/theme/theme.h"
#include "lumora/layout/interaction/zoom_steps.h"
#include "lumora/layout/display/display_list_renderer.h"
#include "lumora/viewer/painting/qt_painter.h"
#include "lumora/viewer/shared/viewer_functions.h"
#include "lumora/viewer/images/viewer_image_loading.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <cmath>

#include "app/common/export/document_images.h"
#include "app/common/export/document_text.h"
#include "app/common/export/pdf_export.h"
#include "app/common/export/styled_html.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTextStream>
#include <cstdio>
#include <memory>
#include <vector>

using namespace Lumora;

namespace {

QTextStream& Out() {
    static QTextStream stream(stdout);
    return stream;
}

QTextStream& Err() {
    static QTextStream stream(stderr);
    return stream;
}

int Usage() {
    Err() << "usage: lumora-tool <command> [arguments]\n"
             "  version          print the library version\n"
             "  encoding FILE    print the detected text format as <Encoding> <LineEnding>\n"
             "  html [--commonmark] [--unsafe] [FILE|-]\n"
             "                   print the HTML of a Markdown file (GFM, safe, unless told otherwise);\n"
             "                   '-' or no FILE reads standard input\n"
             "  ast [--commonmark] [FILE|-]\n"
             "                   print the document tree, one node per line, indented by depth\n"
             "  toc [FILE|-]     print the table of contents (GFM), one entry per line as\n"
             "                   <level> <anchor> <caption>, indented by nesting depth\n"
             "  theme [--dark]   print the JSON of the light (or dark) theme preset\n"
             "  theme --check FILE\n"
             "                   load a theme file; print 'ok' or the error, exiting 1 on error\n"
             "  layout [--width W] [--fixed-metrics] [--dark] [--zoom Z] [--open KEY]... [FILE|-]\n"
             "                   print the display list of a Markdown file (GFM) laid out at width W\n"
             "                   (default 800) with the light (or dark) theme at zoom Z percent (default\n"
             "                   100), measuring text with the installed fonts or, with --fixed-metrics,\n"
             "                   0.5 x size per character, line 1.25 x size, baseline 1.0 x size;\n"
             "                   --open KEY opens the collapsible section of that key (its source offset)\n"
             "  render [--width W] [--zoom Z] [--dark] [--open KEY]... FILE OUT.png\n"
             "                   lay FILE out with the installed fonts at width W (default 800) and zoom\n"
             "                   Z percent (default 100) and write the whole page as a PNG image;\n"
             "                   local images are read relative to FILE's folder, web images not fetched\n"
             "  styled-html [--remote] FILE\n"
             "                   print the stand-alone styled HTML the programs export, images embedded\n"
             "                   (remote ones only with --remote); image warnings go to standard error\n"
             "  plaintext FILE   print the plain text the programs copy for a whole document\n"
             "  pdf [--landscape] [--margin MM] [--remote] FILE OUT.pdf\n"
             "                   export FILE as an A4 PDF (margins MM millimetres, default 20)\n"
        ;
    Err().flush();
    return 2;
}

QString EncodingName(TMarkdownTextEncoding encoding) {
    switch (encoding) {
    case TMarkdownTextEncoding::Utf8:
        return QStringLiteral("Utf8");
    case TMarkdownTextEncoding::Utf8Bom:
        return QStringLiteral("Utf8Bom");
    case TMarkdownTextEncoding::Utf16Le:
        return QStringLiteral("Utf16Le");
    case TMarkdownTextEncoding::Utf16Be:
        return QStringLiteral("Utf16Be");
    case TMarkdownTextEncoding::Ansi:
        return QStringLiteral("Ansi");
    }
    return QStringLiteral("?");
}

QString LineEndingName(TMarkdownLineEnding lineEnding) {
    switch (lineEnding) {
    case TMarkdownLineEnding::Lf:
        return QStringLiteral("Lf");
    case TMarkdownLineEnding::CrLf:
        return QStringLiteral("CrLf");
    case TMarkdownLineEnding::Cr:
        return QStringLiteral("Cr");
    }
    return QStringLiteral("?");
}

int Encoding(const QStringList& args) {
    if (args.size() != 1)
        return Usage();
    TMarkdownTextFormat format = TMarkdownTextFormat::Default();
    bool lossy = false;
    LoadTextFile(args[0], format, &lossy);
    Out() << EncodingName(format.Encoding) << ' ' << LineEndingName(format.LineEnding) << '\n';
    if (lossy)
        Err() << "warning: some bytes could not be decoded and were replaced\n";
    return 0;
}

// The options shared by the commands that read one Markdown text.
struct TSourceOptions {
    TMarkdownDialect Dialect = TMarkdownDialect::Gfm;
    bool Unsafe = false;
    QString FileName; // empty or "-" for standard input
};

// Parses "[--commonmark] [--unsafe] [FILE|-]"; --unsafe only where allowUnsafe. False on a bad argument.
bool ParseSourceOptions(const QStringList& args, bool allowUnsafe, TSourceOptions& options) {
    bool haveFile = false;
    for (const QString& arg : args) {
        if (arg == QLatin1String("--commonmark")) {
            options.Dialect = TMarkdownDialect::CommonMark;
        } else if (allowUnsafe && arg == QLatin1String("--unsafe")) {
            options.Unsafe = true;
        } else if (arg.startsWith(QLatin1Char('-')) && arg != QLatin1String("-")) {
            return false;
        } else if (haveFile) {
            return false;
        } else {
            options.FileName = arg;
            haveFile = true;
        }
    }
    return true;
}

QString ReadSource(const TSourceOptions& options) {
    if (!options.FileName.isEmpty() && options.FileName != QLatin1String("-")) {
        TMarkdownTextFormat format = TMarkdownTextFormat::Default();
        return LoadTextFile(options.FileName, format);
    }
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        throw EMarkdownError(QStringLiteral("cannot read standard input"));
    TMarkdownTextEncoding encoding = TMarkdownTextEncoding::Utf8;
    return NormalizeLineEndings(DecodeMarkdownText(input.readAll(), encoding));
}

int Html(const QStringList& args) {
    TSourceOptions options;
    if (!ParseSourceOptions(args, true, options))
        return Usage();
    const QString source = ReadSource(options);
    Out() << (options.Unsafe ? TMarkdown::ToUnsafeHtml(source, options.Dialect)
                             : TMarkdown::ToHtml(source, options.Dialect));
    return 0;
}

QString KindName(TMarkdownNodeKind kind) {
    switch (kind) {
    case TMarkdownNodeKind::Document:
        return QStringLiteral("Document");
    case TMarkdownNodeKind::Paragraph:
        return QStringLiteral("Paragraph");
    case TMarkdownNodeKind::Heading:
        return QStringLiteral("Heading");
    case TMarkdownNodeKind::ThematicBreak:
        return QStringLiteral("ThematicBreak");
    case TMarkdownNodeKind::CodeBlock:
        return QStringLiteral("CodeBlock");
    case TMarkdownNodeKind::BlockQuote:
        return QStringLiteral("BlockQuote");
    case TMarkdownNodeKind::List:
        return QStringLiteral("List");
    case TMarkdownNodeKind::ListItem:
        return QStringLiteral("ListItem");
    case TMarkdownNodeKind::HtmlBlock:
        return QStringLiteral("HtmlBlock");
    case TMarkdownNodeKind::Text:
        return QStringLiteral("Text");
    case TMarkdownNodeKind::Emphasis:
        return QStringLiteral("Emphasis");
    case TMarkdownNodeKind::Strong:
        return QStringLiteral("Strong");
    case TMarkdownNodeKind::CodeSpan:
        return QStringLiteral("CodeSpan");
    case TMarkdownNodeKind::Link:
        return QStringLiteral("Link");
    case TMarkdownNodeKind::Image:
        return QStringLiteral("Image");
    case TMarkdownNodeKind::Autolink:
        return QStringLiteral("Autolink");
    case TMarkdownNodeKind::SoftLineBreak:
        return QStringLiteral("SoftLineBreak");
    case TMarkdownNodeKind::HardLineBreak:
        return QStringLiteral("HardLineBreak");
    case TMarkdownNodeKind::InlineHtml:
        return QStringLiteral("InlineHtml");
    case TMarkdownNodeKind::CustomInline:
        return QStringLiteral("CustomInline");
    case TMarkdownNodeKind::Table:
        return QStringLiteral("Table");
    case TMarkdownNodeKind::TableRow:
        return QStringLiteral("TableRow");
    case TMarkdownNodeKind::TableCell:
        return QStringLiteral("TableCell");
    case TMarkdownNodeKind::Math:
        return QStringLiteral("Math");
    }
    return QStringLiteral("Kind%1").arg(static_cast<int>(kind));
}

QString AlignmentName(TMarkdownTableColumnAlignment alignment) {
    switch (alignment) {
    case TMarkdownTableColumnAlignment::None:
        return QStringLiteral("None");
    case TMarkdownTableColumnAlignment::Left:
        return QStringLiteral("Left");
    case TMarkdownTableColumnAlignment::Center:
        return QStringLiteral("Center");
    case TMarkdownTableColumnAlignment::Right:
        return QStringLiteral("Right");
    }
    return QStringLiteral("?");
}

// A quoted string whose control characters, quotes and backslashes are escaped, so that a node stays on
// one line and trailing blanks show.
QString Quoted(const QString& text) {
    QString out = QStringLiteral("\"");
    for (QChar c : text) {
        switch (c.unicode()) {
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\\':
            out += QLatin1String("\\\\");
            break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7F || (c.unicode() >= 0x80 && c.unicode() < 0xA0))
                out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

QString Bool(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// One line of the tree: kind, the fields of the views the node provides, then its segment.
QString NodeLine(const IMarkdownNodePtr& node) {
    QString line = KindName(node->GetKind());
    auto field = [&line](const char* name, const QString& value) {
        line += QLatin1Char(' ') + QLatin1String(name) + QLatin1Char('=') + value;
    };
    if (auto heading = std::dynamic_pointer_cast<IMarkdownHeading>(node)) {
        field("level", QString::number(heading->GetLevel()));
        field("line", QString::number(heading->GetSourceLine()));
    }
    if (auto list = std::dynamic_pointer_cast<IMarkdownList>(node)) {
        field("ordered", Bool(list->GetIsOrdered()));
        field("start", QString::number(list->GetStartNumber()));
        field("tight", Bool(list->GetIsTight()));
    }
    if (auto code = std::dynamic_pointer_cast<IMarkdownCodeBlock>(node)) {
        field("fenced", Bool(code->GetIsFenced()));
        field("info", Quoted(code->GetInfoString()));
        field("literal", Quoted(code->GetLiteral()));
    }
    if (auto math = std::dynamic_pointer_cast<IMarkdownMath>(node))
        field("display", Bool(math->GetIsDisplay()));
    if (auto text = std::dynamic_pointer_cast<IMarkdownText>(node))
        field("literal", Quoted(text->GetLiteral()));
    if (auto link = std::dynamic_pointer_cast<IMarkdownLink>(node)) {
        field("destination", Quoted(link->GetDestination()));
        field("title", Quoted(link->GetTitle()));
    }
    if (auto custom = std::dynamic_pointer_cast<IMarkdownCustomInline>(node))
        field("name", Quoted(custom->GetNodeName()));
    if (auto row = std::dynamic_pointer_cast<IMarkdownTableRow>(node))
        field("header", Bool(row->GetIsHeader()));
    if (auto cell = std::dynamic_pointer_cast<IMarkdownTableCell>(node))
        field("alignment", AlignmentName(cell->GetAlignment()));
    const TMarkdownSegment segment = node->GetSegment();
    line += QStringLiteral(" [%1,%2)").arg(segment.StartOffset).arg(segment.EndOffset);
    return line;
}

int Ast(const QStringList& args) {
    TSourceOptions options;
    if (!ParseSourceOptions(args, false, options))
        return Usage();
    const IMarkdownDocumentPtr document = TMarkdown::Parse(ReadSource(options), options.Dialect);
    if (!document)
        return 0;
    // Children go on the stack last to first, so that they come off in document order.
    std::vector<std::pair<IMarkdownNodePtr, int>> stack{{document, 0}};
    while (!stack.empty()) {
        auto [node, depth] = std::move(stack.back());
        stack.pop_back();
        Out() << QString(depth * 2, QLatin1Char(' ')) << NodeLine(node) << '\n';
        for (int i = node->GetChildCount() - 1; i >= 0; --i)
            stack.emplace_back(node->GetChild(i), depth + 1);
    }
    return 0;
}

int Toc(const QStringList& args) {
    TSourceOptions options;
    if (!ParseSourceOptions(args, false, options) || options.Dialect != TMarkdownDialect::Gfm)
        return Usage();
    const IMarkdownDocumentPtr document = TMarkdown::Parse(ReadSource(options), options.Dialect);
    if (!document)
        return 0;
    const std::shared_ptr<IMarkdownToc> toc = TMarkdownToc::FromDocument(document);
    // Entries go on the stack last to first, so that they come off in document order.
    std::vector<std::pair<IMarkdownTocEntryPtr, int>> stack;
    for (int i = toc->GetEntryCount() - 1; i >= 0; --i)
        stack.emplace_back(toc->GetEntry(i), 0);
    while (!stack.empty()) {
        auto [entry, depth] = std::move(stack.back());
        stack.pop_back();
        Out() << QString(depth * 2, QLatin1Char(' ')) << entry->GetLevel() << ' ' << entry->GetAnchor() << ' '
              << entry->GetCaption() << '\n';
        for (int i = entry->GetChildCount() - 1; i >= 0; --i)
            stack.emplace_back(entry->GetChild(i), depth + 1);
    }
    return 0;
}

int Theme(const QStringList& args) {
    if (args.isEmpty() || (args.size() == 1 && args[0] == QLatin1String("--dark"))) {
        const TMarkdownThemePreset preset = args.isEmpty() ? TMarkdownThemePreset::Light : TMarkdownThemePreset::Dark;
        Out() << TMarkdownTheme::CreatePreset(preset).SaveToJson() << '\n';
        return 0;
    }
    if (args.size() != 2 || args[0] != QLatin1String("--check"))
        return Usage();
    QFile file(args[1]);
    if (!file.open(QIODevice::ReadOnly))
        throw EMarkdownError(QStringLiteral("cannot read %1").arg(args[1]));
    TMarkdownTheme theme;
    try {
        theme.LoadFromJson(QString::fromUtf8(file.readAll()));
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
    bool IsDisclosureOpen(int key, bool openByDefault) override { return openByDefault || Keys.contains(key); }
    QList<int> Keys;
};

// "--open KEY" at args[i]; false when the key is missing or no number.
bool ParseOpenKey(const QStringList& args, qsizetype& i, TOpenSections& sections) {
    if (i + 1 >= args.size())
        return false;
    bool ok = false;
    const int key = args[++i].toInt(&ok);
    if (ok)
        sections.Keys.append(key);
    return ok;
}

int Layout(const QStringList& args) {
    float width = 800;
    TOpenSections sections;
    int zoom = DefaultZoomPercent;
    bool dark = false;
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
            ok = ok && zoom >= MinZoomPercent && zoom <= MaxZoomPercent;
        } else if (arg == QLatin1String("--dark")) {
            dark = true;
        } else if (arg == QLatin1String("--fixed-metrics")) {
            fixedMetrics = true;
        } else if (arg == QLatin1String("--open")) {
            ok = ParseOpenKey(args, i, sections);
        } else if ((arg.startsWith(QLatin1Char('-')) && arg != QLatin1String("-")) || haveFile) {
            ok = false;
        } else {
            options.FileName = arg;
            haveFile = true;
        }
        if (!ok)
            return Usage();
    }
    const TMarkdownTheme theme =
        TMarkdownTheme::CreatePreset(dark ? TMarkdownThemePreset::Dark : TMarkdownThemePreset::Light)
            .Scaled(static_cast<float>(zoom) / 100.0f);
    const IMarkdownDocumentPtr document = TMarkdown::Parse(ReadSource(options), options.Dialect);
    ITextMeasurerPtr measurer = std::make_shared<TFixedMetricsMeasurer>();
    if (!fixedMetrics)
        measurer = TMarkdownQtPainter::CreateMeasurer();
    const IMarkdownDisplayListPtr list =
        TMarkdownLayoutEngine::LayoutDocument(document, width, theme, measurer, nullptr, nullptr, &sections);
    Out() << DumpDisplayList(*list);
    return 0;
}

// Local images of the rendered file, read once as the layout asks for them, keyed as the viewer keys them;
// web addresses are not fetched and keep their placeholder.
class TRenderImages final : public IMarkdownImageSizeProvider {
public:
    TRenderImages(const QString& documentFolder, float scale) : FDocumentFolder(documentFolder), FScale(scale) {}

    bool TryGetImageSize(const QString& source, TLayoutSizeF& size) override {
        const QImage picture = Picture(source);
        if (picture.isNull())
            return false;
        size = TLayoutSizeF{float(picture.width()) * FScale, float(picture.height()) * FScale};
        return true;
    }

    QImage Picture(const QString& source) {
        const QString key = ImageKeyOf(source, QString(), FDocumentFolder, false);
        auto it = FPictures.constFind(key);
        if (it == FPictures.constEnd()) {
            QImage picture;
            if (!IsUnresolvedImageKey(key) && !key.contains(QLatin1String("://")))
                TryLoadPictureFile(key, picture);
            it = FPictures.insert(key, picture);
        }
        return *it;
    }

private:
    QString FDocumentFolder;
    float FScale;
    QHash<QString, QImage> FPictures;
};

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
            ok = ok && width > 0 && width <= 20000;
        } else if (arg == QLatin1String("--zoom") && i + 1 < args.size()) {
            zoom = args[++i].toInt(&ok);
            ok = ok && zoom >= MinZoomPercent && zoom <= MaxZoomPercent;
        } else if (arg == QLatin1String("--dark")) {
            dark = true;
        } else if (arg == QLatin1String("--open")) {
            ok = ParseOpenKey(args, i, sections);
        } else if (arg.startsWith(QLatin1Char('-')) && arg != QLatin1String("-")) {
            ok = false;
        } else {
            files << arg;
        }
        if (!ok)
            return Usage();
    }
    if (files.size() != 2)
        return Usage();
    TSourceOptions options;
    options.FileName = files[0];
    const TMarkdownTheme theme =
        TMarkdownTheme::CreatePreset(dark ? TMarkdownThemePreset::Dark : TMarkdownThemePreset::Light)
            .Scaled(static_cast<float>(zoom) / 100.0f);
    const IMarkdownDocumentPtr document = TMarkdown::Parse(ReadSource(options), options.Dialect);
    EnsureImageHooks();
    const bool fromStandardInput = options.FileName.isEmpty() || options.FileName == QLatin1String("-");
    TRenderImages images(fromStandardInput ? QString() : QFileInfo(options.FileName).absolutePath(),
                         static_cast<float>(zoom) / 100.0f);
    // Laid out with the same fonts the page is painted with, as the viewer does.
    const IMarkdownDisplayListPtr list = TMarkdownLayoutEngine::LayoutDocument(
        document, width, theme, TMarkdownQtPainter::CreateMeasurer(), &images, nullptr, &sections);
    const int imageWidth = static_cast<int>(std::ceil(std::max(list->Width(), list->ContentWidth())));
    const int imageHeight = std::max(1, static_cast<int>(std::ceil(list->Height())));
    // A page beyond a gigabyte of pixels is a runaway layout, not a picture anyone wants.
    if (static_cast<qint64>(imageWidth) * imageHeight > (qint64(1) << 28))
        throw EMarkdownError(QStringLiteral("page of %1 x %2 pixels is too large").arg(imageWidth).arg(imageHeight));
    QImage image(imageWidth, imageHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter canvas(&image);
        TMarkdownQtPainter painter(&canvas, 96);
        painter.SetImageResolver([&images](const QString& source) { return images.Picture(source); });
        TMarkdownDisplayListRenderer::Render(list, painter, TLayoutRectF::Create(0, 0, imageWidth, imageHeight),
                                             theme.BackgroundColor());
    }
    if (!image.save(files[1], "PNG"))
        throw EMarkdownError(QStringLiteral("cannot write %1").arg(files[1]));
    return 0;
}

QString LoadMarkdownFile(const QString& fileName) {
    TMarkdownTextFormat format = TMarkdownTextFormat::Default();
    return LoadTextFile(fileName, format);
}

void PrintImageWarnings(const Vesk::TVeskImages& images) {
    for (const QString& warning : images.Warnings())
        Err() << warning << '\n';
}

int StyledHtml(const QStringList& args) {
    bool remote = false;
    QStringList files;
    for (const QString& arg : args) {
        if (arg == QLatin1String("--remote"))
            remote = true;
        else if (arg.startsWith(QLatin1Char('-')))
            return Usage();
        else
            files << arg;
    }
    if (files.size() != 1)
        return Usage();
    Vesk::TVeskImages images(files[0], remote);
    Out() << Vesk::MarkdownToStyledHtml(LoadMarkdownFile(files[0]), files[0], TMarkdownTheme::CreateLight(), images)
          << '\n';
    PrintImageWarnings(images);
    return 0;
}

int PlainText(const QStringList& args) {
    if (args.size() != 1 || args[0].startsWith(QLatin1Char('-')))
        return Usage();
    Out() << Vesk::MarkdownPlainText(LoadMarkdownFile(args[0]), TMarkdownTheme::CreateLight()) << '\n';
    return 0;
}

int Pdf(const QStringList& args) {
    Vesk::TVeskPageSettings settings = Vesk::DefaultPageSettings();
    bool remote = false;
    QStringList files;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        bool ok = true;
        if (arg == QLatin1String("--landscape")) {
            settings.Landscape = true;
        } else if (arg == QLatin1String("--remote")) {
            remote = true;
        } else if (arg == QLatin1String("--margin") && i + 1 < args.size()) {
            settings.MarginMM = args[++i].toDouble(&ok);
            ok = ok && settings.MarginMM >= 0 && settings.MarginMM <= 1000;
        } else if (arg.startsWith(QLatin1Char('-'))) {
            ok = false;
        } else {
            files << arg;
        }
        if (!ok)
            return Usage();
    }
    if (files.size() != 2)
        return Usage();
    Vesk::TVeskImages images(files[0], remote);
    Vesk::ExportPdf(LoadMarkdownFile(files[0]), files[0], files[1], images, settings, TMarkdownTheme::CreateLight());
    PrintImageWarnings(images);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Only rendering and font-measured layout need fonts and so a GUI application; they run without a
    // display unless told otherwise.
    std::unique_ptr<QCoreApplication> app;
    bool needsFonts = argc > 1 && (qstrcmp(argv[1], "render") == 0 || qstrcmp(argv[1], "pdf") == 0 ||
                                   qstrcmp(argv[1], "plaintext") == 0);
    if (argc > 1 && qstrcmp(argv[1], "layout") == 0) {
        needsFonts = true;
        for (int i = 2; i < argc; ++i)
            if (qstrcmp(argv[i], "--fixed-metrics") == 0)
                needsFonts = false;
    }
    if (needsFonts) {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
    if (!app)
        app = std::make_unique<QCoreApplication>(argc, argv);
    QStringList args = app->arguments().mid(1);
    if (args.isEmpty())
        return Usage();
    const QString command = args.takeFirst();
    try {
        int result = 2;
        if (command == QLatin1String("version")) {
            Out() << TMarkdown::Version() << '\n';
            result = 0;
        } else if (command == QLatin1String("encoding")) {
            result = Encoding(args);
        } else if (command == QLatin1String("html")) {
            result = Html(args);
        } else if (command == QLatin1String("ast")) {
            result = Ast(args);
        } else if (command == QLatin1String("toc")) {
            result = Toc(args);
        } else if (command == QLatin1String("theme")) {
            result = Theme(args);
        } else if (command == QLatin1String("layout")) {
            result = Layout(args);
        } else if (command == QLatin1String("render")) {
            result = Render(args);
        } else if (command == QLatin1String("styled-html")) {
            result = StyledHtml(args);
        } else if (command == QLatin1String("plaintext")) {
            result = PlainText(args);
        } else if (command == QLatin1String("pdf")) {
            result = Pdf(args);
        } else {
            result = Usage();
        }
        Out().flush();
        Err().flush();
        return result;
    } catch (const EMarkdownError& error) {
        Err() << "lumora-tool: " << error.Message() << '\n';
    } catch (const Vesk::EVeskPdfError& error) {
        Err() << "lumora-tool: " << error.Message() << '\n';
    } catch (const std::exception& error) {
        Err() << "lumora-tool: " << error.what() << '\n';
    }
    Err().flush();
    return 1;
}
