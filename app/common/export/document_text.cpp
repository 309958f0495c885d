/*
 * Gives copies of a Markdown document their text form. One path lays the document out without a
 * window, selects all of it and returns what the viewer model would copy. The other parses the
 * source again, walks down the nodes that enclose a selection, and restores the heading marker or
 * code fence that the selection alone lacks. Neither keeps state between calls.
 */
#include "app/common/export/document_text.h"

#include "lumora/core/facade/markdown.h"
#include "lumora/viewer/model/viewer_model.h"
#include "lumora/viewer/painting/qt_painter.h"

#include <QRegularExpression>
#include <vector>

namespace Vesk {

using namespace Lumora;

QString MarkdownPlainText(const QString& markdown, const TMarkdownTheme& theme) {
    TMarkdownViewerModel model(&theme, TMarkdownQtPainter::CreateMeasurer(96));
    model.SetViewport(1000, 1000);
    model.SetText(markdown);
    // An empty string stands for a document in which nothing can be selected.
    return model.SelectAll() ? model.SelectedText() : QString();
}

QString SelectionMarkdownWithContext(const QString& markdown, const QString& selectedMarkdown,
                                     const QString& selectedText, const TMarkdownSegment& selection) {
    QString result = selectedMarkdown;
    const IMarkdownDocumentPtr document = TMarkdown::Parse(markdown, TMarkdownDialect::Gfm);
    IMarkdownNodePtr found;
    // Depth first in document order, entering only nodes that contain the selection.
    std::vector<IMarkdownNodePtr> stack{document};
    while (!stack.empty()) {
        const IMarkdownNodePtr node = stack.back();
        stack.pop_back();
        if (!node)
            continue;
        const TMarkdownSegment segment = node->GetSegment();
        // A selection that spans two blocks is enclosed by neither, so found stays null and the
        // selected Markdown is returned unchanged.
        if (segment.StartOffset > selection.StartOffset || segment.EndOffset < selection.EndOffset)
            continue;
        if (node->GetKind() == TMarkdownNodeKind::Heading || node->GetKind() == TMarkdownNodeKind::CodeBlock)
            found = node;
        // Pushed last to first, so that the first child is popped first.
        for (int i = node->GetChildCount() - 1; i >= 0; --i)
            stack.push_back(node->GetChild(i));
    }
    if (!found)
        return result;
    if (auto heading = dynamic_pointer_cast<IMarkdownHeading>(found)) {
        static const QRegularExpression headingMarker(QStringLiteral("^\\s*#{1,6}\\s"));
        // A level 2 heading with "Title" selected gives "## Title".
        if (!headingMarker.match(selectedMarkdown).hasMatch() && !selectedMarkdown.contains(QLatin1Char('\n')))
            result = QString(heading->GetLevel(), QLatin1Char('#')) + QLatin1Char(' ') + selectedMarkdown;
    } else if (found->GetKind() == TMarkdownNodeKind::CodeBlock) {
        QString fence = QStringLiteral("```");
        // Text that itself contains three backticks is fenced with four.
        while (selectedText.contains(fence))
            fence += QLatin1Char('`');
        result = fence + QStringLiteral("\n") + selectedText + QStringLiteral("\n") + fence;
    }
    return result;
}

} // namespace Vesk
