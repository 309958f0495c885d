/*
 * Parses the bundled sample document into a tree and walks every node of it, checking what its
 * links and pictures point to. Pictures are looked up beside the document and decoded, SVG by the
 * native renderer and other formats by QImage. Other links go through the viewer's own resolver,
 * and those it would open as Markdown files must exist.
 */
#include "app/viewer/document_links.h"
#include "lumora/core/ast/ast.h"
#include "lumora/core/facade/markdown.h"
#include "lumora/graphics/svg/image_svg_native.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>
#include <vector>

namespace Vesk {
namespace {

using namespace Lumora;

// The first look of a new user: every picture of the bundled sample is there and decodes, and every link
// to a file opens one that exists.
TEST(SampleDocument, ShipsItsPicturesAndItsLinksResolve) {
    const QString fileName = QStringLiteral(LUMORA_SOURCE_DIR "/resources/sample.md");
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const IMarkdownDocumentPtr document = TMarkdown::Parse(QString::fromUtf8(file.readAll()), TMarkdownDialect::Gfm);
    const QString folder = QFileInfo(fileName).absolutePath();
    int pictures = 0;
    int fileLinks = 0;
    // A stack of nodes still to visit replaces recursion. Siblings come off last first, which does
    // not matter because the checks are independent of order.
    std::vector<IMarkdownNodePtr> pending{document};
    while (!pending.empty()) {
        const IMarkdownNodePtr node = pending.back();
        pending.pop_back();
        for (int i = 0; i < node->GetChildCount(); ++i)
            pending.push_back(node->GetChild(i));
        // This cast must let images through as well as links, since the Image kind is told apart
        // only below it.
        const auto* link = dynamic_cast<const IMarkdownLink*>(node.get());
        if (!link)
            continue;
        const QString destination = link->GetDestination();
        if (node->GetKind() == TMarkdownNodeKind::Image) {
            // A colon marks a destination with a scheme, such as https:, which names no file in
            // the folder.
            if (destination.contains(u':'))
                continue;
            ++pictures;
            const QString picture = folder + u'/' + destination;
            if (destination.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
                QFile svg(picture);
                TMarkdownSvgRaster raster;
                QString message;
                // When the file does not open, the render is skipped and the failure shows an
                // empty message.
                EXPECT_TRUE(svg.open(QIODevice::ReadOnly) && TryRenderNativeSvg(svg.readAll(), 0, 0, raster, &message))
                    << destination.toStdString() << ": " << message.toStdString();
            } else {
                EXPECT_FALSE(QImage(picture).isNull()) << destination.toStdString();
            }
            continue;
        }
        const TVeskLinkTarget target = ResolveDocumentLink(destination, fileName);
        if (target.Action != TVeskLinkAction::OpenMarkdownFile)
            continue;
        ++fileLinks;
        EXPECT_TRUE(QFileInfo::exists(target.FileName)) << destination.toStdString();
    }
    // Without these minimums a sample that had lost its pictures or links would pass with nothing
    // checked.
    EXPECT_GE(pictures, 1);
    EXPECT_GE(fileLinks, 1);
}

} // namespace
} // namespace Vesk
