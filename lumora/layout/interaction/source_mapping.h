#pragma once

#include "lumora/core/ast/ast_interfaces.h"
#include "lumora/layout/display/display_list.h"

#include <QString>
#include <vector>

namespace Lumora {

// Maps an offset within a node's literal to a 1-based offset into source, undoing backslash escapes and
// entity references of Text nodes. Other nodes answer their segment's start, or its end when atEnd.
bool TryMapToSourceOffset(const QString& source, const IMarkdownNodePtr& node, int literalOffset, int& sourceOffset,
                          bool atEnd);

// A monotone mapping between 0-based source lines and vertical positions of a display list, for keeping
// source and rendering in step.
class TMarkdownSourceLineMap {
public:
    struct TMappingPoint {
        int SourceLine = 0;
        float Offset = 0;

        bool operator==(const TMappingPoint&) const = default;
    };

    void Build(const IMarkdownDocumentPtr& document, const IMarkdownDisplayListPtr& displayList,
               const QString& sourceText);
    float SourceLineToOffset(int sourceLine) const;
    int OffsetToSourceLine(float offset) const;

    // Both coordinates strictly increasing.
    const std::vector<TMappingPoint>& Points() const { return FPoints; }

private:
    void AddPoint(int sourceLine, float offset);

    std::vector<TMappingPoint> FPoints;
};

// The Markdown behind a selection, widened so that it stays well-formed (whole tables, whole lines,
// enclosing emphasis, code, strike-through and link syntax), with CR LF line breaks.
QString ExtractSelectedMarkdown(const QString& source, const IMarkdownDocumentPtr& document,
                                const TMarkdownSegment& selection);
QString NormalizeLineBreaksToCrLf(const QString& text);
// CR LF and lone CR become LF: the line breaks of text handed to this platform's clipboard.
QString NormalizeLineBreaksToLf(const QString& text);

} // namespace Lumora
