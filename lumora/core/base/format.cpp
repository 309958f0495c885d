/*
 * Expands printf-like placeholders with typed arguments. Format copies literal text, lets
 * ReadFormatPlaceholder parse at each "%" and continues from the End it reports, then converts,
 * pads and appends the argument. FormatText runs it leniently, keeping what it cannot fill as
 * text, while TryFormatText runs the same loop strictly and gives up instead. A running argument
 * position links the placeholders, so an explicit index also decides what the ones after it
 * receive.
 */
#include "lumora/core/base/format.h"

#include <algorithm>
#include <cmath>

namespace Lumora {

namespace {

// Bounds the output a format can ask for: "%999999999d" pads to 256 characters.
constexpr int MaxFieldWidth = 256;

// Reads ASCII digits from i and moves i past them; without digits it gives 0 and leaves i alone.
// Once value reaches 100000000 further digits are skipped but still consumed, so the result stays
// within nine digits and cannot overflow.
int ReadNumber(const QString& format, qsizetype& i) {
    int value = 0;
    while (i < format.size() && format[i].isDigit() && format[i].unicode() < 128) {
        if (value < 100000000)
            value = value * 10 + (format[i].unicode() - '0');
        ++i;
    }
    return value;
}

// Floating-point conversions with "." as the decimal point; the digit counts are capped like widths.
QString FormatFloat(double value, QChar conv, int precision) {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    // Precision counts significant digits here, but QString::number wants the digits after the
    // point, hence one less: the default 15 gives 14 decimals.
    if (conv == u'e')
        return QString::number(value, 'E', std::clamp(precision < 0 ? 15 : precision, 1, 18) - 1);
    if (conv == u'g')
        return QString::number(value, 'G', std::clamp(precision < 0 ? 15 : precision, 1, 18));
    QString text = QString::number(value, 'f', precision < 0 ? 2 : std::min(precision, 18));
    if (conv == u'n') {
        const qsizetype point = text.indexOf(u'.');
        const qsizetype digitsStart = text.startsWith(u'-') ? 1 : 0;
        // Working from the right keeps the positions still to come valid: "-1234567.00" gets
        // commas at 5 and then 2, giving "-1,234,567.00". Stopping at digitsStart prevents a comma
        // before the first digit.
        for (qsizetype pos = (point < 0 ? text.size() : point) - 3; pos > digitsStart; pos -= 3)
            text.insert(pos, u',');
    }
    return text;
}

// The one formatting loop. Strict: fail on anything FormatText would leave unchanged or coerce.
bool Format(const QString& format, std::span<const TFormatArg> list, bool strict, QString& out) {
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
        const TFormatPlaceholder placeholder = ReadFormatPlaceholder(format, i);
        const qsizetype start = i;
        i = placeholder.End;
        if (placeholder.IsEscapedPercent()) {
            out += u'%';
            continue;
        }
        // Indexes count from 0, and later placeholders go on from there: "%1:s %s" takes arguments
        // 1 and 2.
        if (placeholder.Index >= 0)
            next = static_cast<size_t>(placeholder.Index);
        const bool leftAlign = placeholder.LeftAlign;
        const int width = std::min(placeholder.Width, MaxFieldWidth);
        const int precision = std::min(placeholder.Precision, MaxFieldWidth);
        // The format ended inside the placeholder, so lenient mode copies the remainder as it
        // stands and is done.
        if (placeholder.Conversion.isNull()) {
            if (strict)
                return false;
            out += format.mid(start);
            break;
        }
        const QChar conv = placeholder.Conversion.toLower();
        const bool isText = conv == u's';
        const bool isInteger = conv == u'd' || conv == u'u' || conv == u'x';
        const bool isFloat = conv == u'f' || conv == u'n' || conv == u'e' || conv == u'g';
        // An unknown conversion or a missing argument leaves the placeholder in the text and
        // consumes no argument, though an explicit index has already moved next.
        if ((!isText && !isInteger && !isFloat) || next >= list.size()) {
            if (strict)
                return false;
            out += format.mid(start, i - start);
            continue;
        }
        const TFormatArg& arg = list[next++];
        // Strict mode still accepts an integer for a floating-point conversion; the other kinds
        // must match exactly.
        if (strict &&
            ((isText && !std::holds_alternative<QString>(arg)) ||
             (isInteger && !std::holds_alternative<int64_t>(arg)) || (isFloat && std::holds_alternative<QString>(arg))))
            return false;
        QString text;
        if (isText) {
            if (const QString* value = std::get_if<QString>(&arg))
                text = *value;
            else if (const int64_t* number = std::get_if<int64_t>(&arg))
                text = QString::number(*number);
            else
                text = QString::number(std::get<double>(arg), 'g', 15);
            if (precision >= 0 && text.size() > precision)
                text.truncate(precision);
        } else if (isInteger) {
            // Text that is not a number becomes 0, which is what toLongLong gives on failure.
            int64_t value = 0;
            if (const int64_t* number = std::get_if<int64_t>(&arg))
                value = *number;
            else if (const QString* string = std::get_if<QString>(&arg))
                value = string->toLongLong();
            else
                value = static_cast<int64_t>(std::get<double>(arg));
            const bool negative = value < 0 && conv != u'x';
            // Negating as unsigned also works for the smallest int64_t, whose positive value would
            // overflow. Hexadecimal skips the sign and shows the two's complement bits, so -1
            // gives sixteen F digits.
            const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
            text = QString::number(magnitude, conv == u'x' ? 16 : 10).toUpper();
            // Zeros go in before the sign, so precision counts digits only: "%.5d" with -42 gives
            // "-00042".
            if (precision > text.size())
                text = QString(precision - text.size(), u'0') + text;
            if (negative)
                text.prepend(u'-');
        } else {
            double value = 0;
            if (const double* number = std::get_if<double>(&arg))
                value = *number;
            else if (const int64_t* integer = std::get_if<int64_t>(&arg))
                value = double(*integer);
            else
                value = std::get<QString>(arg).toDouble();
            text = FormatFloat(value, conv, precision);
        }
        // Width is a minimum: longer text is not cut.
        if (text.size() < width) {
            const QString pad(width - text.size(), u' ');
            text = leftAlign ? text + pad : pad + text;
        }
        out += text;
    }
    return true;
}

} // namespace

TFormatPlaceholder ReadFormatPlaceholder(const QString& text, qsizetype start) {
    TFormatPlaceholder placeholder;
    placeholder.Start = start;
    qsizetype i = start + 1;
    if (i < text.size() && text[i] == u'%') {
        placeholder.Conversion = u'%';
        placeholder.End = i + 1;
        return placeholder;
    }
    // Leading digits may be an index or a width, and only a following ":" tells. They are read
    // through probe so that in "%12s" i still stands before them and they are read again as the
    // width.
    qsizetype probe = i;
    const int index = ReadNumber(text, probe);
    if (probe > i && probe < text.size() && text[probe] == u':') {
        placeholder.Index = index;
        i = probe + 1;
    }
    if (i < text.size() && text[i] == u'-') {
        placeholder.LeftAlign = true;
        ++i;
    }
    placeholder.Width = ReadNumber(text, i);
    if (i < text.size() && text[i] == u'.') {
        ++i;
        const qsizetype digits = i;
        placeholder.Precision = ReadNumber(text, i);
        // Tells "%.f" from "%.0f", as both read as precision 0.
        placeholder.PrecisionDigits = i > digits;
    }
    // Any character is taken as the conversion; Format decides whether it knows it. At the end of
    // the text none is set.
    if (i < text.size())
        placeholder.Conversion = text[i++];
    placeholder.End = i;
    return placeholder;
}

QString FormatText(const QString& format, std::initializer_list<TFormatArg> args) {
    return FormatText(format, std::span<const TFormatArg>(args.begin(), args.size()));
}

QString FormatText(const QString& format, std::span<const TFormatArg> args) {
    QString out;
    // The answer can be ignored, since Format fails only in strict mode.
    Format(format, args, false, out);
    return out;
}

bool TryFormatText(const QString& format, std::span<const TFormatArg> args, QString& result) {
    // Collected separately so that result stays unchanged when formatting fails halfway.
    QString out;
    if (!Format(format, args, true, out))
        return false;
    result = out;
    return true;
}

} // namespace Lumora
