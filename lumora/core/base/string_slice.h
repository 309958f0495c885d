#pragma once

#include <QString>

#include <utility>

namespace Lumora {

// text[position, position + length) as a QString that shares text's buffer instead of copying it: one
// reference more on the buffer, no allocation. The slice keeps the whole buffer alive and copies itself on
// the first change like any shared QString. Text without a buffer of its own (raw or static data, which
// may not outlive the slice) is copied. The range must lie inside text.
inline QString SharedSlice(const QString& text, qsizetype position, qsizetype length) {
    if (length <= 0)
        return QStringLiteral("");
    if (position == 0 && length == text.size())
        return text;
    const QString::DataPointer& source = text.data_ptr();
    if (!source.d)
        return text.mid(position, length);
    QString::DataPointer slice(source);
    slice.ptr += position;
    slice.size = length;
    return QString(std::move(slice));
}

// Makes slice cover next as well when next continues it in the same buffer (neighbouring slices of one
// text), without a copy. False leaves slice as it is.
inline bool TryExtendSlice(QString& slice, const QString& next) {
    QString::DataPointer& data = slice.data_ptr();
    const QString::DataPointer& following = next.data_ptr();
    if (!data.d || data.d != following.d || data.ptr + data.size != following.ptr)
        return false;
    data.size += following.size;
    return true;
}

} // namespace Lumora
