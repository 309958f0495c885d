#pragma once

#include <QString>

#include <QStringView>

#include <cstdint>
#include <stdexcept>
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

// Appends piece to text. Text that is a slice of a larger buffer (a literal of the tree, or what took one
// over by assignment or by += on an empty string) is first copied into room of its own: grown in place, it
// would keep all of the buffer's room before the slice, so that text built from literals deep in a large
// document would hold as much memory as the document up to there.
inline void AppendToText(QString& text, QStringView piece) {
    const QString::DataPointer& data = text.data_ptr();
    if (data.d && data.freeSpaceAtBegin() > 0) {
        QString own;
        own.reserve(text.size() + piece.size());
        own.append(text);
        text = std::move(own);
    }
    text.append(piece);
}

// A QString kept in two words instead of three: the characters, and in 32 bits each the length and the
// distance back to the buffer's header. For the many literals of a document tree. It holds the buffer as
// the QString did, and gives back the same text: a null text stays null, raw or static data stays raw.
class TPackedString {
public:
    TPackedString() noexcept = default;
    explicit TPackedString(QString text) { Adopt(text.data_ptr()); }
    ~TPackedString() { Release(); }
    TPackedString(const TPackedString&) = delete;
    TPackedString& operator=(const TPackedString&) = delete;

    void Assign(QString text) {
        Release();
        Adopt(text.data_ptr());
    }
    QString ToString() const {
        QTypedArrayData<char16_t>* header = Header();
        if (header)
            header->ref();
        return QString(QString::DataPointer(header, FData, FSize));
    }
    QStringView View() const noexcept { return QStringView(FData, static_cast<qsizetype>(FSize)); }
    qsizetype Size() const noexcept { return FSize; }
    // The buffer the characters live in, nullptr for raw or static data.
    const void* Buffer() const noexcept { return Header(); }

private:
    QTypedArrayData<char16_t>* Header() const noexcept {
        return FOffset == 0 ? nullptr
                            : reinterpret_cast<QTypedArrayData<char16_t>*>(reinterpret_cast<char*>(FData) - FOffset);
    }
    // Takes data's reference on its buffer over and leaves data null.
    void Adopt(QString::DataPointer& data) {
        if (data.size > static_cast<qsizetype>(UINT32_MAX))
            throw std::length_error("Text too long");
        const uintptr_t distance =
            data.d ? reinterpret_cast<uintptr_t>(data.ptr) - reinterpret_cast<uintptr_t>(data.d) : 0;
        if (distance > UINT32_MAX) {
            // A slice far into a very large buffer: a buffer of its own instead.
            QString copy(reinterpret_cast<const QChar*>(data.ptr), data.size);
            data = QString::DataPointer();
            Adopt(copy.data_ptr());
            return;
        }
        FData = data.ptr;
        FSize = static_cast<uint32_t>(data.size);
        FOffset = static_cast<uint32_t>(distance);
        data.d = nullptr;
        data.ptr = nullptr;
        data.size = 0;
    }
    void Release() noexcept {
        // The QString the characters came from, let go again.
        const QString::DataPointer released(Header(), FData, FSize);
        FData = nullptr;
        FSize = 0;
        FOffset = 0;
    }

    char16_t* FData = nullptr;
    uint32_t FSize = 0;
    uint32_t FOffset = 0;
};

} // namespace Lumora
