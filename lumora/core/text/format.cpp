/*
 * Expands percent placeholders in a message in one pass from left to right. Plain characters are
 * copied; at a percent sign the optional index, minus sign, width and precision are read in that
 * fixed order, then the conversion letter. A running argument position is shared by all
 * placeholders of a call, and an explicit index resets it. Anything that does not form a usable
 * placeholder is copied from its percent sign on.
 */
#include "lumora/core/text/format.h"

#include <vector>

namespace Lumora {

namespace {

constexpr int MaxFieldWidth = 256;

int ReadNumber(const QString& format, qsizetype& i) {
    int value = 0;
    while (i < format.size() && format[i].isDigit() && format[i].unicode() < 128) {
        // Further digits are consumed but no longer counted, so the value stays at or below 999999
        // and cannot overflow.
        if (value < 100000)
            value = value * 10 + (format[i].unicode() - '0');
        ++i;
    }
    return value;
}

} // namespace

QString FormatText(const QString& format, std::initializer_list<TFormatArg> args) {
    const std::vector<TFormatArg> list(args);
    QString out;
    out.reserve(format.size() + 16);
    size_t next = 0;
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format[i];
        if (c != u'%') {
            out += c;
            ++i;
            continue;
        }
        const qsizetype start = i;
        ++i;
        if (i < format.size() && format[i] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        // Optional "N:" index.
        qsizetype probe = i;
        // Reads ahead on a copy of the position: in "%5d" no colon follows the 5, so i stays put
        // and the digits are read again as the width.
        const int index = ReadNumber(format, probe);
        if (probe > i && probe < format.size() && format[probe] == u':') {
            next = static_cast<size_t>(index);
            i = probe + 1;
        }
        bool leftAlign = false;
        if (i < format.size() && format[i] == u'-') {
            leftAlign = true;
            ++i;
        }
        const int width = std::min(ReadNumber(format, i), MaxFieldWidth);
        int precision = -1;
        if (i < format.size() && format[i] == u'.') {
            ++i;
            precision = std::min(ReadNumber(format, i), MaxFieldWidth);
        }
        if (i >= format.size()) {
            out += format.mid(start);
            break;
        }
        // Lower-cased, so "%D" and "%X" work like "%d" and "%x".
        const QChar conv = format[i].toLower();
        ++i;
        if ((conv != u's' && conv != u'd' && conv != u'x') || next >= list.size()) {
            out += format.mid(start, i - start);
            continue;
        }
        // Moves on from an explicit index too: after "%1:d" the next plain placeholder takes
        // argument 2.
        const TFormatArg& arg = list[next++];
        QString text;
        if (conv == u's') {
            text =
                std::holds_alternative<QString>(arg) ? std::get<QString>(arg) : QString::number(std::get<int64_t>(arg));
        } else {
            const int64_t value =
                std::holds_alternative<int64_t>(arg) ? std::get<int64_t>(arg) : std::get<QString>(arg).toLongLong();
            const bool negative = value < 0 && conv == u'd';
            // Unsigned negation also handles the smallest int64_t, whose magnitude does not fit
            // the signed type. In hexadecimal a negative value shows its two's complement bits, so
            // -1 gives sixteen F digits.
            const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
            text = QString::number(magnitude, conv == u'd' ? 10 : 16).toUpper();
            // Zeros go in before the sign, so the precision counts digits alone: -5 with "%.3d"
            // gives "-005".
            if (precision > text.size())
                text = QString(precision - text.size(), u'0') + text;
            if (negative)
                text.prepend(u'-');
        }
        if (text.size() < width) {
            const QString pad(width - text.size(), u' ');
            text = leftAlign ? text + pad : pad + text;
        }
        out += text;
    }
    return out;
}

} // namespace Lumora
