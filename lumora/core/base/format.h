#pragma once

#include <QString>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <variant>

namespace Lumora {

// One argument of FormatText: a text, an integer or a floating-point number.
using TFormatArg = std::variant<QString, int64_t, double>;

// Formats a message with the placeholders the library's texts use:
//   %s  the next argument as text        %d  the next argument as a decimal number (%u likewise)
//   %x  the next argument in hexadecimal %%  a percent sign
//   %f  fixed point, 2 decimals by default;  %n  the same with thousands separators;
//   %e  scientific, 15 significant digits by default;  %g  the shorter form, 15 significant digits
// An index selects an argument and moves the sequence on from there ("%0:s", "%1:d"); a width pads on
// the left ("%5d"), a minus sign on the right ("%-5s"), and ".N" gives a minimum digit count ("%.3d"),
// the decimals ("%.1f") or the most characters of a text ("%.3s"). Widths are capped so that a hostile
// format cannot ask for huge output. A placeholder without a matching argument is written unchanged.
QString FormatText(const QString& format, std::initializer_list<TFormatArg> args);
QString FormatText(const QString& format, std::span<const TFormatArg> args);

// FormatText that refuses instead of guessing: false (Result untouched) when a placeholder has no
// argument, its conversion is unknown, or the argument's type does not fit it (a text for %d, a number
// for %s; integers are accepted for the floating-point conversions).
bool TryFormatText(const QString& format, std::span<const TFormatArg> args, QString& result);

// One placeholder as FormatText reads it: "%", an optional index and ":", an optional "-", a width, an
// optional "." with a precision, and the conversion character. "%%" reads as the conversion "%" with no
// other part. Numbers are decimal ASCII digits; very long ones saturate at 999999999.
struct TFormatPlaceholder {
    // The "%" and the position behind the conversion character (or the text's end).
    qsizetype Start = 0;
    qsizetype End = 0;
    // -1 when absent.
    int Index = -1;
    bool LeftAlign = false;
    int Width = 0;
    // -1 without a "."; PrecisionDigits tells whether digits followed the ".".
    int Precision = -1;
    bool PrecisionDigits = false;
    // As written; null when the text ends first.
    QChar Conversion;

    bool IsEscapedPercent() const { return Conversion == u'%' && End == Start + 2; }
};

// The placeholder whose "%" stands at text[start].
TFormatPlaceholder ReadFormatPlaceholder(const QString& text, qsizetype start);

} // namespace Lumora
