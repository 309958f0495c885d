#include "lumora/core/text/arriving_text.h"

#include "lumora/core/base/memory_pages.h"

namespace Lumora {

TArrivingText::TArrivingText(qsizetype capacity) : FBuffer(capacity, Qt::Uninitialized) {
    // Written once throughout, as the text arrives.
    AdviseLargePages(FBuffer.data(), static_cast<size_t>(capacity) * sizeof(char16_t));
}

void TArrivingText::Publish(qsizetype ready) {
    const std::lock_guard<std::mutex> guard(FLock);
    FReady = ready;
    FChanged.notify_all();
}

void TArrivingText::Finish(qsizetype length) {
    const std::lock_guard<std::mutex> guard(FLock);
    FReady = length;
    FState = TState::Complete;
    FChanged.notify_all();
}

void TArrivingText::Abandon() {
    const std::lock_guard<std::mutex> guard(FLock);
    FState = TState::Abandoned;
    FChanged.notify_all();
}

TArrivingText::TState TArrivingText::WaitBeyond(qsizetype have, qsizetype& ready) {
    std::unique_lock<std::mutex> guard(FLock);
    FChanged.wait(guard, [&] { return FState != TState::Arriving || FReady > have; });
    ready = FReady;
    return FState;
}

qsizetype TArrivingText::TakeFinalLength() {
    const std::lock_guard<std::mutex> guard(FLock);
    // Only the size of this string changes; the slices hold the same buffer with sizes of their own.
    FBuffer.data_ptr().size = FReady;
    // Ended as a string of its own would be: the room for it was made with the buffer.
    FBuffer.data_ptr().data()[FReady] = u'\0';
    return FReady;
}

} // namespace Lumora
