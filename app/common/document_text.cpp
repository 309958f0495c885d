/*
 * Derives the text to copy from Markdown. For plain text the document is laid out and its text
 * runs are walked in order, each run's join deciding what separates it from the run before.
 * SelectionMarkdownWithContext works on the parsed tree instead: it finds the heading or code
 * block around the selection by source offsets and puts back the marks that a partial selection
 * lacks.
 */
#include "app/common/document_text.h"

#include "lumora/core/defines.h"
#include "lumora/core/markdown.h"
#include "lumora/core/text/format.h"
#include "lumora/viewer/qt_painter.h"
#include "lumora/viewer/viewer_model.h"

#include <QRegularExpression>
#include <cmath>
#include <vector>

namespace Vesk {

using namespace Lumora;

namespace {

// A block covers a half-open range: with FirstItemIndex 4 and ItemCount 3 it holds the items 4 to
// 6. An item outside every block gives -1, so Separator takes two such items as belonging
// together.
int BlockOfItem(const IMarkdownDisplayList& list, int itemIndex) {
    for (int i = 0; i < list.BlockCount(); ++i) {
        const TLayoutBlockInfo block = list.Block(i);
        if (itemIndex >= block.FirstItemIndex && itemIndex < block.FirstItemIndex + block.ItemCount)
            return i;
    }
    return -1;
}

QString Separator(const IMarkdownDisplayList& list, const IDisplayTextRunPtr& run, int runIndex,
                  const IDisplayTextRunPtr& previous, int previousIndex) {
    // Two spaces a level, so level 2 gives four; used after line breaks only.
    const QString indent(run->GetIndentLevel() * 2, QLatin1Char(' '));
    switch (run->GetJoin()) {
    case TDisplayTextJoin::None:
        if (BlockOfItem(list, runIndex) != BlockOfItem(list, previousIndex))
            return QStringLiteral("\r\n");
        // Without a join the position decides. Tops of 100.0 and 100.4 count as one line and the
        // texts are run together; tops of 100 and 118 are a wrapped line and get a space.
        return std::fabs(run->GetBounds().Top - previous->GetBounds().Top) <= 0.5f ? QString() : QStringLiteral(" ");
    case TDisplayTextJoin::Adjacent:
        return {};
    case TDisplayTextJoin::Space:
        return QStringLiteral(" ");
    case TDisplayTextJoin::Tab:
        return QStringLiteral("\t");
    case TDisplayTextJoin::HardBreak:
    case TDisplayTextJoin::LineBreak:
        return QStringLiteral("\r\n") + indent;
    case TDisplayTextJoin::BlankLine:
        return QStringLiteral("\r\n\r\n") + indent;
    }
    throw EMarkdownError(FormatText(QStringLiteral("Unhandled text join: %d"), {int64_t(run->GetJoin())}));
}

// Until the view model selects, the plain text of a whole document is assembled here the way its Select
// All and SelectedText assemble it; once the model can, it does the work.
template <class Model> QString SelectAllText(Model& model) {
    if constexpr (requires {
                      model.SelectAll();
                      model.SelectedText();
                  }) {
        return model.SelectAll() ? model.SelectedText() : QString();
    } else {
        return model.DisplayList() ? DisplayListPlainText(*model.DisplayList()) : QString();
    }
}

} // namespace

QString DisplayListPlainText(const IMarkdownDisplayList& displayList) {
    QString text;
    IDisplayTextRunPtr previous;
    int previousIndex = -1;
    for (int i = 0; i < displayList.ItemCount(); ++i) {
        auto run = std::dynamic_pointer_cast<IDisplayTextRun>(displayList.Item(i));
        // Skipped items do not become previous, so the next run is measured against the last one
        // that gave text, and no separator is written for the gap.
        if (!run || run->GetRole() == TDisplayTextRunRole::Drawing || run->GetText().isEmpty())
            continue;
        // Separators stand between two runs only; the text neither starts nor ends with one.
        if (previous)
            text += Separator(displayList, run, i, previous, previousIndex);
        text += run->GetText();
        previous = run;
        previousIndex = i;
    }
    return text;
}

QString MarkdownPlainText(const QString& markdown, const TMarkdownTheme& theme) {
    TMarkdownViewerModel model(&theme, TMarkdownQtPainter::CreateMeasurer(96));
    model.SetViewport(1000, 1000);
    model.SetText(markdown);
    return SelectAllText(model);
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
        // The node has to enclose the whole selection. For a selection from 10 to 14 a node from 8
        // to 20 is entered, while one from 12 to 30 is dropped together with its children.
        if (segment.StartOffset > selection.StartOffset || segment.EndOffset < selection.EndOffset)
            continue;
        // Children are visited after their parent, so a deeper match replaces an outer one.
        if (node->GetKind() == TMarkdownNodeKind::Heading || node->GetKind() == TMarkdownNodeKind::CodeBlock)
            found = node;
        // Pushed last to first, because the stack hands out the last one pushed first.
        for (int i = node->GetChildCount() - 1; i >= 0; --i)
            stack.push_back(node->GetChild(i));
    }
    if (!found)
        return result;
    if (auto heading = std::dynamic_pointer_cast<IMarkdownHeading>(found)) {
        static const QRegularExpression headingMarker(QStringLiteral("^\\s*#{1,6}\\s"));
        // In a heading of level 2 the selection Title becomes ## Title. One that already starts
        // with its marker is left alone, as is one over several lines, where a marker would fit
        // the first line only.
        if (!headingMarker.match(selectedMarkdown).hasMatch() && !selectedMarkdown.contains(QLatin1Char('\n')))
            result = QString(heading->GetLevel(), QLatin1Char('#')) + QLatin1Char(' ') + selectedMarkdown;
    } else if (found->GetKind() == TMarkdownNodeKind::CodeBlock) {
        QString fence = QStringLiteral("```");
        // The fence has to be longer than any run of backticks in the code, or the block would end
        // early: text holding three in a row is fenced with four.
        while (selectedText.contains(fence))
            fence += QLatin1Char('`');
        result = fence + QStringLiteral("\r\n") + selectedText + QStringLiteral("\r\n") + fence;
    }
    return result;
}

} // namespace Vesk
