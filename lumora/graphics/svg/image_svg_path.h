#pragma once

#include "lumora/layout/display/layout_geometry.h"

#include <QString>
#include <QStringView>
#include <vector>

namespace Lumora {

// A flattened piece of path: straight segments only.
struct TSvgSubPath {
    std::vector<TLayoutPointF> Points;
    bool IsClosed = false; // ended by a closepath command
};

// Numbers, flags and command letters of SVG path data and of other number lists. Separators are characters
// up to U+0020 and ",". Numbers are read with std::from_chars, never with a locale-dependent reader.
class TSvgNumberReader {
public:
    explicit TSvgNumberReader(QStringView text) : FText(text) {}

    bool AtEnd();
    void SkipSeparators();
    // True when the next character after separators is an ASCII letter.
    bool PeekCommand(QChar& command);
    QChar TakeCommand();
    // Sign, digits, an optional fraction and exponent; a second "." starts the next number. On failure the
    // position stays where it was.
    bool TryReadNumber(float& value);
    // 0 when no number can be read.
    float ReadNumber();
    // Exactly one "0" or "1", so that "11" reads as two flags.
    bool TryReadFlag(bool& value);
    qsizetype Position() const { return FIndex; }

private:
    QStringView FText;
    qsizetype FIndex = 0;
};

// The whole trimmed text as one number, in the path data grammar; false for anything else.
bool TryParseSvgNumber(QStringView text, float& value);

// Path data to flattened subpaths. Curves become straight pieces (2 to 96 per curve, 4 to 180 per arc);
// malformed data ends the parse and keeps what was complete.
class TSvgPathParser {
public:
    static std::vector<TSvgSubPath> Parse(QStringView data);

private:
    struct TPathState {
        TLayoutPointF Current;
        TLayoutPointF Start;
        TLayoutPointF LastCubicControl;
        TLayoutPointF LastQuadraticControl;
        bool HadCubic = false;
        bool HadQuadratic = false;
    };

    explicit TSvgPathParser(QStringView data) : FReader(data) {}
    void Run();
    // False when the command cannot be executed, which ends the parse.
    bool Execute(QChar command);
    void AddPoint(const TLayoutPointF& point);
    // Emits the open subpath when it has at least 2 points.
    void Finish(bool closed);
    void Cubic(const TLayoutPointF& c1, const TLayoutPointF& c2, const TLayoutPointF& end);
    void Quadratic(const TLayoutPointF& control, const TLayoutPointF& end);
    void Arc(float rx, float ry, float rotation, bool largeArc, bool sweep, const TLayoutPointF& end);

    std::vector<TSvgSubPath> FPaths;
    std::vector<TLayoutPointF> FCurrentPoints;
    bool FHasCurrent = false; // a subpath is open
    bool FHasStart = false;   // a move-to was seen, so drawing after a closepath reopens at Start
    TPathState FState;
    TSvgNumberReader FReader;
};

} // namespace Lumora
