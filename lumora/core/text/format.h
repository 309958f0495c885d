#pragma once

#include <QString>
#include <cstdint>
#include <initializer_list>
#include <variant>

namespace Lumora {

// One argument of FormatText: a text or an integer.
using TFormatArg = std::variant<QString, int64_t>;

// Formats a message with the placeholders the library's texts use:
//   %s  the next argument as text        %d  the next argument as a decimal number
//   %x  the next argument in hexadecimal %%  a percent sign
// An index selects an argument and moves the sequence on from there ("%0:s", "%1:d"); a width pads on
// the left ("%5d"), a minus sign on the right ("%-5s"), and ".N" gives a minimum digit count ("%.3d").
// Widths are capped so that a hostile format cannot ask for huge output. A placeholder without a
// matching argument is written unchanged.
QString FormatText(const QString& format, std::initializer_list<TFormatArg> args);

} // namespace Lumora
