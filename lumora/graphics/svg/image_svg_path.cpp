/*
 * Turns the text of SVG path data into lists of straight segments, optionally under a limit on the
 * number of points. A small reader yields letters, numbers and flags; the parser's loop takes a
 * command, executes it, and repeats it while numbers follow without a new letter. Lines and
 * flattened curves meet in AddPoint, and Finish moves the open subpath to the result. With a
 * budget, points are charged before they are added, and long text first runs through the same code
 * in a counting mode. Both modes must charge alike, or the trial would not predict the real parse.
 */
#include "lumora/graphics/svg/image_svg_path.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <numbers>
#include <string>

namespace Lumora {

namespace {

// Between these limits a Bézier curve gets one piece per 3 units of its control polygon and an arc
// one per 4 degrees. A curve reaches 96 once its polygon is longer than 285 units.
constexpr int MinCurvePoints = 2;
constexpr int MaxCurvePoints = 96;
constexpr int MinArcPoints = 4;
constexpr int MaxArcPoints = 180;
// More than any path data makes: a curve of 96 points needs at least a few characters.
constexpr int64_t MaxPointsPerCharacter = 64;

bool IsSeparator(QChar c) {
    return c.unicode() <= 0x20 || c == u',';
}

bool IsDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

bool IsAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// ceil(value) within [low, high]; NaN gives low.
int CountWithin(double value, int low, int high) {
    // The count stays a double until its range is known, because converting a double outside int's
    // range is undefined.
    const double count = std::ceil(value);
    // Negated so that NaN, which fails the comparison, also ends up here.
    if (!(count > low))
        return low;
    return count < high ? int(count) : high;
}

TLayoutPointF Point(double x, double y) {
    return {float(x), float(y)};
}

// The control point of a smooth curve: the last one reflected in the current point, or the current point.
TLayoutPointF SmoothControl(bool hadCurve, const TLayoutPointF& last, const TLayoutPointF& current) {
    // With the last control at (10, 0) and the current point at (20, 5), the reflection is (30,
    // 10).
    return hadCurve ? Point(2.0 * current.X - last.X, 2.0 * current.Y - last.Y) : current;
}

} // namespace

void TSvgNumberReader::SkipSeparators() {
    while (FIndex < FText.size() && IsSeparator(FText[FIndex]))
        ++FIndex;
}

bool TSvgNumberReader::AtEnd() {
    SkipSeparators();
    return FIndex >= FText.size();
}

// Accepts letters that are no path command too; Execute rejects those and so ends the parse.
bool TSvgNumberReader::PeekCommand(QChar& command) {
    SkipSeparators();
    if (FIndex >= FText.size() || !IsAsciiLetter(FText[FIndex]))
        return false;
    command = FText[FIndex];
    return true;
}

// Takes whatever character comes next without checking that it is a letter, so call PeekCommand
// first. At the end of the text it gives a null QChar.
QChar TSvgNumberReader::TakeCommand() {
    SkipSeparators();
    if (FIndex >= FText.size())
        return QChar();
    return FText[FIndex++];
}

// Finds the extent of the number by hand, then lets from_chars convert exactly that piece. FIndex
// moves past the number only on success; a failed read leaves it at start, after the separators,
// and leaves value untouched.
bool TSvgNumberReader::TryReadNumber(float& value) {
    SkipSeparators();
    const qsizetype start = FIndex;
    const qsizetype size = FText.size();
    qsizetype i = start;
    if (i < size && (FText[i] == u'+' || FText[i] == u'-'))
        ++i;
    const qsizetype digitsStart = i;
    qsizetype digits = 0;
    while (i < size && IsDigit(FText[i]))
        ++i, ++digits;
    // One fraction at most is taken, so "1.5.5" reads as 1.5 and then .5. A sign ends a number as
    // well: "10-5" is 10 and then -5.
    if (i < size && FText[i] == u'.') {
        ++i;
        while (i < size && IsDigit(FText[i]))
            ++i, ++digits;
    }
    // Digits on both sides of the point are counted together, so "5." and ".5" pass while "-" and
    // "." fail.
    if (digits == 0)
        return false;
    // The exponent is taken only when a digit follows. In "2em" the number is 2 and the position
    // stops at the "e".
    if (i < size && (FText[i] == u'e' || FText[i] == u'E')) {
        qsizetype j = i + 1;
        if (j < size && (FText[j] == u'+' || FText[j] == u'-'))
            ++j;
        if (j < size && IsDigit(FText[j])) {
            while (j < size && IsDigit(FText[j]))
                ++j;
            i = j;
        }
    }
    // from_chars takes no "+"; everything left is ASCII.
    std::string ascii;
    ascii.reserve(size_t(i - start));
    if (FText[start] == u'-')
        ascii.push_back('-');
    for (qsizetype k = digitsStart; k < i; ++k)
        ascii.push_back(char(FText[k].unicode()));
    double number = 0;
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), number);
    // The magnitude is checked before narrowing: 1e39 fits a double but not a float, and is
    // refused here instead of becoming infinite.
    if (error != std::errc() || end != ascii.data() + ascii.size() || !(std::fabs(number) <= FLT_MAX))
        return false;
    value = float(number);
    FIndex = i;
    return true;
}

// Lets a command cut short still run: "L 10" draws to (10, 0). The text that could not be read
// stays where it is for the next step of the parse.
float TSvgNumberReader::ReadNumber() {
    float value = 0;
    return TryReadNumber(value) ? value : 0.0f;
}

// Reads a single character because arc flags may be written without separators: "0110" gives the
// flags 0 and 1, then the number 10.
bool TSvgNumberReader::TryReadFlag(bool& value) {
    SkipSeparators();
    if (FIndex >= FText.size() || (FText[FIndex] != u'0' && FText[FIndex] != u'1'))
        return false;
    value = FText[FIndex++] == u'1';
    return true;
}

bool TryParseSvgNumber(QStringView text, float& value) {
    const QStringView trimmed = text.trimmed();
    // The reader would skip a leading comma, so it is refused here. The position check below
    // refuses trailing text such as "12px".
    if (trimmed.isEmpty() || IsSeparator(trimmed[0]))
        return false;
    TSvgNumberReader reader(trimmed);
    float number = 0;
    if (!reader.TryReadNumber(number) || reader.Position() != trimmed.size())
        return false;
    value = number;
    return true;
}

// All or nothing, and points equal to Left still fit. Exceeded stays set even if a later, smaller
// request succeeds.
bool TSvgPointBudget::Take(int64_t points) {
    if (points > Left) {
        Exceeded = true;
        return false;
    }
    Left -= points;
    return true;
}

std::vector<TSvgSubPath> TSvgPathParser::Parse(QStringView data, TSvgPointBudget* budget) {
    const QStringView trimmed = data.trimmed();
    if (trimmed.isEmpty())
        return {};
    // Text long enough that its points might not fit is counted first, without making them, so that a path
    // that would be refused holds nothing.
    if (budget && trimmed.size() * MaxPointsPerCharacter > budget->Left) {
        // The trial spends a copy, so the caller's Left is unchanged by counting. After a trial
        // that fits, the real parse below charges the same points to the real budget.
        TSvgPointBudget trial = *budget;
        TSvgPathParser counter(trimmed, &trial);
        counter.FCounting = true;
        counter.Run();
        if (trial.Exceeded) {
            budget->Exceeded = true;
            return {};
        }
    }
    TSvgPathParser parser(trimmed, budget);
    parser.Run();
    return std::move(parser.FPaths);
}

// Each pass consumes at least a letter or a number, or leaves the loop, so the loop ends on
// malformed text as well.
void TSvgPathParser::Run() {
    QChar command;
    bool hasCommand = false;
    while (!FReader.AtEnd()) {
        QChar letter;
        if (FReader.PeekCommand(letter)) {
            command = FReader.TakeCommand();
            hasCommand = true;
        } else if (!hasCommand || command == u'Z' || command == u'z') {
            // Numbers with no command, or after a closepath that takes none, end the parse.
            break;
        }
        if (!Execute(command))
            break;
        // Numbers after a move-to are line-tos.
        if (command == u'M')
            command = u'L';
        else if (command == u'm')
            command = u'l';
        // A smooth command reflects a control point only directly after a curve of its own kind.
        // The curve commands set these flags themselves, so they are left out here.
        const char16_t upper = command.toUpper().unicode();
        if (upper != u'C' && upper != u'S' && upper != u'Q' && upper != u'T' && upper != u'A')
            FState.HadCubic = FState.HadQuadratic = false;
    }
    // Also reached after a failed command, so the points gathered before the failure are kept as
    // an open subpath.
    Finish(false);
}

bool TSvgPathParser::Execute(QChar command) {
    const bool relative = command.isLower();
    // Absolute commands use the origin as base, so the same sums serve both forms.
    const TLayoutPointF base = relative ? FState.Current : TLayoutPointF{};
    const auto at = [&base](float x, float y) { return Point(double(base.X) + x, double(base.Y) + y); };
    float first = 0;
    const char16_t upper = command.toUpper().unicode();
    // Handled before the first number is read, since closepath takes none. Current returns to
    // Start, from which a following relative command is measured.
    if (upper == u'Z') {
        Finish(true);
        FState.Current = FState.Start;
        return true;
    }
    // The first number is required, while later ones fall back to 0. This is what stops the parse
    // at text that is neither a command nor a number.
    if (!FReader.TryReadNumber(first))
        return false;
    switch (upper) {
    case u'M': {
        const TLayoutPointF point = at(first, FReader.ReadNumber());
        // Closing the previous subpath comes before the charge, because a lone move-to gives its
        // point back. With one point left in all, "M0 0 M5 5" therefore still fits.
        Finish(false);
        if (FBudget && !FBudget->Take(1))
            return false;
        FHasStart = true;
        FHasCurrent = true;
        FState.Start = FState.Current = point;
        FCurrentCount = 1;
        if (!FCounting)
            FCurrentPoints.assign(1, point);
        return true;
    }
    case u'L':
        return LineTo(at(first, FReader.ReadNumber()));
    case u'H':
        return LineTo(Point(double(base.X) + first, FState.Current.Y));
    case u'V':
        return LineTo(Point(FState.Current.X, double(base.Y) + first));
    case u'C': {
        const TLayoutPointF c1 = at(first, FReader.ReadNumber());
        // Read into a variable first: the order in which function arguments are evaluated is
        // unspecified, so two reads in one call could swap x and y.
        const float x2 = FReader.ReadNumber();
        const TLayoutPointF c2 = at(x2, FReader.ReadNumber());
        const float x = FReader.ReadNumber();
        return Cubic(c1, c2, at(x, FReader.ReadNumber()));
    }
    case u'S': {
        const TLayoutPointF c1 = SmoothControl(FState.HadCubic, FState.LastCubicControl, FState.Current);
        const TLayoutPointF c2 = at(first, FReader.ReadNumber());
        const float x = FReader.ReadNumber();
        return Cubic(c1, c2, at(x, FReader.ReadNumber()));
    }
    case u'Q': {
        const TLayoutPointF control = at(first, FReader.ReadNumber());
        const float x = FReader.ReadNumber();
        return Quadratic(control, at(x, FReader.ReadNumber()));
    }
    case u'T': {
        // The computed control is stored by Quadratic, so a run of T commands keeps reflecting the
        // previous reflection.
        const TLayoutPointF control = SmoothControl(FState.HadQuadratic, FState.LastQuadraticControl, FState.Current);
        return Quadratic(control, at(first, FReader.ReadNumber()));
    }
    case u'A': {
        const float ry = FReader.ReadNumber();
        const float rotation = FReader.ReadNumber();
        bool largeArc = false, sweep = false;
        // Unlike the numbers, the flags have no default; a missing one ends the parse.
        if (!FReader.TryReadFlag(largeArc) || !FReader.TryReadFlag(sweep))
            return false;
        const float x = FReader.ReadNumber();
        // Run does not clear these flags for arcs, so it happens here. A smooth curve after an arc
        // then starts with the current point as control.
        FState.HadCubic = FState.HadQuadratic = false;
        return Arc(first, ry, rotation, largeArc, sweep, at(x, FReader.ReadNumber()));
    }
    default:
        return false;
    }
}

bool TSvgPathParser::Fits(int64_t points) {
    // Drawing before any move-to keeps nothing; after a closepath the subpath reopens at the start.
    if (!FBudget || !FHasStart)
        return true;
    // The extra point is the Start that AddPoint inserts when it reopens. After "M0 0 L9 0 Z", the
    // command "L5 5" costs 2.
    return FBudget->Take(points + (FHasCurrent ? 0 : 1));
}

bool TSvgPathParser::LineTo(const TLayoutPointF& point) {
    if (!Fits(1))
        return false;
    AddPoint(point);
    return true;
}

void TSvgPathParser::AddPoint(const TLayoutPointF& point) {
    // Current moves even before any move-to, when no point is kept, so later relative commands
    // still have their base.
    FState.Current = point;
    if (!FHasCurrent) {
        if (!FHasStart)
            return;
        FHasCurrent = true;
        FCurrentCount = 1;
        if (!FCounting)
            FCurrentPoints.assign(1, FState.Start);
    }
    ++FCurrentCount;
    if (!FCounting)
        FCurrentPoints.push_back(point);
}

template <class TPointAt> bool TSvgPathParser::AddCurve(int n, const TLayoutPointF& end, const TPointAt& pointAt) {
    if (!Fits(n))
        return false;
    if (FCounting) {
        // Has the same effect on Current and on the open subpath as the loop below, without
        // evaluating the curve. AddPoint counts the end, and the other n - 1 points are added to
        // the count.
        AddPoint(end);
        if (FHasCurrent)
            FCurrentCount += n - 1;
        return true;
    }
    for (int i = 1; i < n; ++i)
        AddPoint(pointAt(double(i) / n, i));
    AddPoint(end); // exactly
    return true;
}

void TSvgPathParser::Finish(bool closed) {
    if (FHasCurrent && FCurrentCount >= 2) {
        if (!FCounting)
            FPaths.push_back({std::move(FCurrentPoints), closed});
    } else if (FBudget && FHasCurrent) {
        FBudget->GiveBack(FCurrentCount); // a lone move-to keeps nothing
    }
    // The vector may have been moved from; clearing it makes it empty for the next subpath.
    FCurrentPoints.clear();
    FCurrentCount = 0;
    FHasCurrent = false;
}

bool TSvgPathParser::Cubic(const TLayoutPointF& c1, const TLayoutPointF& c2, const TLayoutPointF& end) {
    // A copy, not a reference: AddPoint changes FState.Current while the curve is still being
    // evaluated from its start.
    const TLayoutPointF p0 = FState.Current;
    // The horizontal and vertical distances along the control polygon add up to no less than the
    // curve's length, and need no flattening first. Controls (0, 30) and (30, 30) between (0, 0)
    // and (30, 0) give 90, hence 30 pieces.
    const double legs = std::fabs(double(c1.X) - p0.X) + std::fabs(double(c1.Y) - p0.Y) +
                        std::fabs(double(c2.X) - c1.X) + std::fabs(double(c2.Y) - c1.Y) +
                        std::fabs(double(end.X) - c2.X) + std::fabs(double(end.Y) - c2.Y);
    const int n = CountWithin(legs / 3, MinCurvePoints, MaxCurvePoints);
    const bool added = AddCurve(n, end, [&](double t, int) {
        const double u = 1 - t;
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        return Point(a * p0.X + b * c1.X + c * c2.X + d * end.X, a * p0.Y + b * c1.Y + c * c2.Y + d * end.Y);
    });
    if (!added)
        return false;
    FState.LastCubicControl = c2;
    FState.HadCubic = true;
    FState.HadQuadratic = false;
    return true;
}

bool TSvgPathParser::Quadratic(const TLayoutPointF& control, const TLayoutPointF& end) {
    const TLayoutPointF p0 = FState.Current;
    const double legs = std::fabs(double(control.X) - p0.X) + std::fabs(double(control.Y) - p0.Y) +
                        std::fabs(double(end.X) - control.X) + std::fabs(double(end.Y) - control.Y);
    const int n = CountWithin(legs / 3, MinCurvePoints, MaxCurvePoints);
    const bool added = AddCurve(n, end, [&](double t, int) {
        const double u = 1 - t;
        const double a = u * u, b = 2 * u * t, c = t * t;
        return Point(a * p0.X + b * control.X + c * end.X, a * p0.Y + b * control.Y + c * end.Y);
    });
    if (!added)
        return false;
    FState.LastQuadraticControl = control;
    FState.HadQuadratic = true;
    FState.HadCubic = false;
    return true;
}

// Endpoint to centre form as the SVG implementation notes give it, radii scaled up when too small.
bool TSvgPathParser::Arc(float rxIn, float ryIn, float rotation, bool largeArc, bool sweep, const TLayoutPointF& end) {
    const TLayoutPointF start = FState.Current;
    double rx = std::fabs(double(rxIn));
    double ry = std::fabs(double(ryIn));
    // A zero radius means a straight line. Equal end points determine no centre, so they take the
    // same way out.
    if (!(rx > 0) || !(ry > 0) || start == end)
        return LineTo(end);
    const double phi = double(rotation) * std::numbers::pi / 180;
    const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
    // Half the chord, turned into the ellipse's own axes with the chord's midpoint as origin.
    // There the start is (x1, y1) and the end is (-x1, -y1).
    const double dx = (double(start.X) - end.X) / 2, dy = (double(start.Y) - end.Y) / 2;
    const double x1 = cosPhi * dx + sinPhi * dy;
    const double y1 = -sinPhi * dx + cosPhi * dy;
    // Above 1 the ellipse cannot span the chord. Radii 5 from (0, 0) to (20, 0) give 100 / 25 = 4,
    // so both are doubled to 10, which just reaches.
    const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    if (lambda > 1) {
        const double scale = std::sqrt(lambda);
        rx *= scale;
        ry *= scale;
    }
    const double rx2 = rx * rx, ry2 = ry * ry;
    const double denominator = rx2 * y1 * y1 + ry2 * x1 * x1;
    double factor = 0;
    if (denominator > 0)
        factor = std::sqrt(std::max(0.0, rx2 * ry2 - rx2 * y1 * y1 - ry2 * x1 * x1) / denominator);
    // Two centres fit the same chord and radii; the sign chooses between them. For radii 10 from
    // (0, 0) to (10, 10) with largeArc 0 and sweep 1 the factor stays +1 and the centre is (0,
    // 10).
    if (largeArc == sweep)
        factor = -factor;
    const double cxPrime = factor * rx * y1 / ry;
    const double cyPrime = -factor * ry * x1 / rx;
    const double cx = cosPhi * cxPrime - sinPhi * cyPrime + (double(start.X) + end.X) / 2;
    const double cy = sinPhi * cxPrime + cosPhi * cyPrime + (double(start.Y) + end.Y) / 2;
    const double startAngle = std::atan2((y1 - cyPrime) / ry, (x1 - cxPrime) / rx);
    const double endAngle = std::atan2((-y1 - cyPrime) / ry, (-x1 - cxPrime) / rx);
    // The angles come from atan2, so their difference may run the wrong way round. From 170 to
    // -170 degrees it is -340, which a positive sweep turns into +20.
    double sweepAngle = endAngle - startAngle;
    if (sweep && sweepAngle < 0)
        sweepAngle += 2 * std::numbers::pi;
    else if (!sweep && sweepAngle > 0)
        sweepAngle -= 2 * std::numbers::pi;
    // A quarter turn gives 90 / 4 = 22.5, rounded up to 23 pieces.
    const int n = CountWithin(std::fabs(sweepAngle * 180 / std::numbers::pi) / 4, MinArcPoints, MaxArcPoints);
    return AddCurve(n, end, [&](double, int i) {
        const double angle = startAngle + sweepAngle * i / n;
        const double cosA = std::cos(angle), sinA = std::sin(angle);
        return Point(cx + rx * cosPhi * cosA - ry * sinPhi * sinA, cy + rx * sinPhi * cosA + ry * cosPhi * sinA);
    });
}

} // namespace Lumora
