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

// text[Position, Position + Length), for a TPackedString that borrows text's buffer from its keeper.
struct TBorrowedSlice {
    const QString& Text;
    qsizetype Position;
    qsizetype Length;
};

// A QString kept in two words instead of three: the characters, and in 32 bits each the length and the
// distance back to the buffer's header. For the many literals of a document tree. It holds the buffer as
// the QString did, and gives back the same text: a null text stays null, raw or static data stays raw. Where
// something else keeps the buffer for at least as long as the string lives (the arena of a tree's nodes
// keeps the source's), the string may borrow it instead: it then holds no reference of its own, and
// letting it go costs nothing.
class TPackedString {
public:
    TPackedString() noexcept = default;
    explicit TPackedString(QString text) { Adopt(text.data_ptr()); }
    // Borrows the slice's buffer, which must be a buffer of its own that the caller keeps for longer, and
    // the slice within the first 2 GiB of it.
    explicit TPackedString(const TBorrowedSlice& slice) noexcept {
        const QString::DataPointer& data = slice.Text.data_ptr();
        FData = data.ptr + slice.Position;
        FSize = static_cast<uint32_t>(slice.Length);
        FOffset = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(FData) - reinterpret_cast<uintptr_t>(data.d)) |
                  BorrowedBit;
    }
    // Whether TBorrowedSlice can describe text[position, position + length).
    static bool CanBorrow(const QString& text, qsizetype position, qsizetype length) noexcept {
        const QString::DataPointer& data = text.data_ptr();
        return data.d && length > 0 && length <= static_cast<qsizetype>(UINT32_MAX) &&
               reinterpret_cast<uintptr_t>(data.ptr + position) - reinterpret_cast<uintptr_t>(data.d) < BorrowedBit;
    }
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
    // Gives up the string's own reference on its buffer when that is keeper, which whoever calls this keeps
    // for longer than the string. False when the string holds another buffer or none.
    bool Borrow(const void* keeper) noexcept {
        if (!keeper || (FOffset & BorrowedBit) || Header() != keeper)
            return false;
        // The keeper holds a reference too: this is not the last.
        Header()->deref();
        FOffset |= BorrowedBit;
        return true;
    }
    // Whether letting the string go lets go of a reference.
    bool HoldsReference() const noexcept { return FOffset != 0 && !(FOffset & BorrowedBit); }

private:
    static constexpr uint32_t BorrowedBit = uint32_t(1) << 31;

    QTypedArrayData<char16_t>* Header() const noexcept {
        const uint32_t offset = FOffset & ~BorrowedBit;
        return offset == 0 ? nullptr
                           : reinterpret_cast<QTypedArrayData<char16_t>*>(reinterpret_cast<char*>(FData) - offset);
    }
    // Takes data's reference on its buffer over and leaves data null.
    void Adopt(QString::DataPointer& data) {
        if (data.size > static_cast<qsizetype>(UINT32_MAX))
            throw std::length_error("Text too long");
        const uintptr_t distance =
            data.d ? reinterpret_cast<uintptr_t>(data.ptr) - reinterpret_cast<uintptr_t>(data.d) : 0;
        if (distance >= BorrowedBit) {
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
        if (HoldsReference())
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
