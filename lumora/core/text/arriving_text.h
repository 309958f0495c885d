#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace Lumora {

// Thrown to the reader of an abandoned text, which is then read another way.
class ETextAbandoned : public std::runtime_error {
public:
    ETextAbandoned() : std::runtime_error("text abandoned") {}
};

// A text that one thread decodes while another reads it from the start: the buffer is made for the whole
// text before any of it arrives, and the reader waits for each further run of it. The decoding side calls
// Publish as runs arrive, then Finish, or Abandon when the text will not come this way after all.
class TArrivingText {
public:
    enum class TState { Arriving, Complete, Abandoned };

    // Room for at most capacity characters; the buffer's size stays capacity until the reader learns the
    // final length (TakeFinalLength), so that nothing of it moves while it is read.
    explicit TArrivingText(qsizetype capacity);

    const QString& Text() const { return FBuffer; }
    char16_t* WritableData() { return reinterpret_cast<char16_t*>(FBuffer.data_ptr().data()); }
    qsizetype Capacity() const { return FBuffer.size(); }

    // The first ready characters are there (for good: they are not written again).
    void Publish(qsizetype ready);
    // All length characters are there.
    void Finish(qsizetype length);
    void Abandon();

    // Waits until more than have characters are there, or the text is complete or abandoned; ready gets how
    // many are there.
    TState WaitBeyond(qsizetype have, qsizetype& ready);
    // For the reader once the state is Complete: cuts the text to its final length, which it returns. The
    // buffer is not reallocated, so that slices already taken of it stay slices of it.
    qsizetype TakeFinalLength();

private:
    QString FBuffer;
    std::mutex FLock;
    std::condition_variable FChanged;
    qsizetype FReady = 0;
    TState FState = TState::Arriving;
};

} // namespace Lumora
