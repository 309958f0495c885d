#pragma once

#include "lumora/layout/display/layout_geometry.h"

#include <QString>
#include <QStringView>
#include <cstdint>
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

// How many more points the subpaths of one drawing may hold. Geometry is charged before it is made, so
// that what would be refused is never built.
struct TSvgPointBudget {
    int64_t Left = 0;
    bool Exceeded = false;

    // False, and Exceeded set, when the points do not fit; nothing is taken then.
    bool Take(int64_t points);
    void GiveBack(int64_t points) { Left += points; }
};

// Path data to flattened subpaths. Curves become straight pieces (2 to 96 per curve, 4 to 180 per arc);
// malformed data ends the parse and keeps what was complete. With a budget, a command whose points (a
// curve's counted before it is flattened) do not fit ends the parse as well, with the budget Exceeded.
class TSvgPathParser {
public:
    static std::vector<TSvgSubPath> Parse(QStringView data, TSvgPointBudget* budget = nullptr);

private:
    struct TPathState {
        TLayoutPointF Current;
        TLayoutPointF Start;
        TLayoutPointF LastCubicControl;
        TLayoutPointF LastQuadraticControl;
        bool HadCubic = false;
        bool HadQuadratic = false;
    };

    TSvgPathParser(QStringView data, TSvgPointBudget* budget) : FReader(data), FBudget(budget) {}
    void Run();
    // False when the command cannot be executed, which ends the parse.
    bool Execute(QChar command);
    // Takes what adding the points to the open subpath costs; false when that does not fit the budget.
    bool Fits(int64_t points);
    bool LineTo(const TLayoutPointF& point);
    void AddPoint(const TLayoutPointF& point);
    // The n points of a curve, at the parameters 1/n, 2/n .. 1 (pointAt gives the point of t = i / n for
    // i < n; the last is the end point exactly), charged before the first is made; only counted when counting.
    template <class TPointAt> bool AddCurve(int n, const TLayoutPointF& end, const TPointAt& pointAt);
    // Emits the open subpath when it has at least 2 points.
    void Finish(bool closed);
    bool Cubic(const TLayoutPointF& c1, const TLayoutPointF& c2, const TLayoutPointF& end);
    bool Quadratic(const TLayoutPointF& control, const TLayoutPointF& end);
    bool Arc(float rx, float ry, float rotation, bool largeArc, bool sweep, const TLayoutPointF& end);

    std::vector<TSvgSubPath> FPaths;
    std::vector<TLayoutPointF> FCurrentPoints;
    int64_t FCurrentCount = 0; // the points of the open subpath, also when they are only counted
    bool FCounting = false;    // points are counted, not made
    bool FHasCurrent = false;  // a subpath is open
    bool FHasStart = false;    // a move-to was seen, so drawing after a closepath reopens at Start
    TPathState FState;
    TSvgNumberReader FReader;
    TSvgPointBudget* FBudget = nullptr;
};

} // namespace Lumora
