// Commands over the native SVG renderer: svg.
#include "tools/core/tool_support.h"
#include "tools/picture_output.h"

#include "lumora/core/base/format.h"
#include "lumora/graphics/svg/image_svg_native.h"
#include "lumora/viewer/images/viewer_image_loading.h"

#include <QFile>
#include <QImage>

using namespace Lumora;
using namespace LumoraTool;

namespace {

bool ReadLimit(const QString& text, float& value) {
    // toFloat gives 0 for text it cannot parse, so ok is what tells "abc" from a real 0. The range
    // test also turns away nan and inf, which toFloat accepts.
    bool ok = false;
    value = text.toFloat(&ok);
    return ok && value >= 0 && value <= 100000;
}

int Svg(const QStringList& args) {
    // Zeros stand when --max is absent, so "--max 0 0" passes the same limits as leaving it out.
    float maxWidth = 0, maxHeight = 0;
    QStringList files;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // Both values must follow: a trailing "--max 800" fails this test and falls through to the
        // usage branch as an unknown option.
        if (arg == QLatin1String("--max") && i + 2 < args.size()) {
            if (!ReadLimit(args[i + 1], maxWidth) || !ReadLimit(args[i + 2], maxHeight))
                return Usage();
            i += 2;
        } else if (arg.startsWith(QLatin1Char('-'))) {
            return Usage();
        } else {
            files << arg;
        }
    }
    if (files.size() != 2)
        return Usage();
    // Declared outside the callback because its size is still needed after the picture is written.
    TMarkdownSvgRaster raster;
    WritePictureOutput(files[0], files[1], [&] {
        QFile file(files[0]);
        if (!file.open(QIODevice::ReadOnly))
            throw EMarkdownError(FormatText(QStringLiteral("cannot read %s"), {files[0]}));
        QString message;
        // Text and embedded pictures use the hooks the process set-up installs, as in the viewer.
        if (!TryRenderNativeSvg(file.readAll(), maxWidth, maxHeight, raster, &message))
            throw EMarkdownError(message);
        QImage image;
        if (!TryRasterToImage(raster, image))
            throw EMarkdownError(FormatText(QStringLiteral("cannot write %s"), {files[1]}));
        return image;
    });
    // Reached only when WritePictureOutput returns; an exception from reading, rendering or
    // writing skips the size line.
    Out() << raster.Width << " x " << raster.Height << '\n';
    return 0;
}

bool Always(const QStringList&) {
    return true;
}

const TToolCommandRegistration SvgCommand{
    {"svg",
     "  svg [--max W H] FILE OUT.png\n"
     "                   rasterize an SVG file as the viewer does (fitted into W x H pixels when given)\n"
     "                   and print its size, or print why it cannot be drawn and exit 1\n",
     Always, Svg}};

} // namespace
