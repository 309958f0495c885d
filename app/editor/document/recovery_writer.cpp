/*
 * Writes recovery snapshots on a thread pool, one at a time, so the calling thread does not wait
 * for the disk. Write starts a worker when none runs; otherwise it fills a single waiting slot,
 * where a newer snapshot replaces an older one, and the worker takes that next. Discard raises a
 * generation number, by which the worker knows that the file it has just written must go again.
 * The largest control-text buffer at hand is kept as a spare: TakeBuffer hands it out, and
 * finished, replaced or prepared buffers refill it.
 */
#include "app/editor/document/recovery_writer.h"

#include "app/editor/document/editor_document.h"

#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

namespace Vesk {

namespace {

struct TJob {
    QString FileName;
    // Its Text is not written: the file's text comes from ControlBytes.
    TVeskRecoveryData Fields;
    QByteArray ControlBytes;
    // The discards before the job was handed in.
    uint64_t Generation = 0;
};

// Called without the mutex held, since it locks it to give back the buffer.
bool WriteJob(TJob& job, QByteArray& spare, std::mutex& mutex) {
    try {
        const QByteArray json = WriteRecoveryJsonOfControlBytes(job.Fields, job.ControlBytes);
        {
            const std::lock_guard lock(mutex);
            if (job.ControlBytes.capacity() > spare.capacity())
                spare = std::move(job.ControlBytes);
        }
        // Frees whatever buffer the job still has before the disk write begins.
        job.ControlBytes = QByteArray();
        WriteFileAtomically(job.FileName, json, 0600);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

// Shared with the pool tasks, because a PrepareBuffer task can outlast the writer: Wait does not
// wait for it. The mutex guards the other fields.
struct TVeskRecoveryWriter::TState {
    std::mutex Mutex;
    std::condition_variable Idle;
    bool Running = false;
    std::optional<TJob> Waiting;
    uint64_t Generation = 0;
    QByteArray Spare;
};

TVeskRecoveryWriter::TVeskRecoveryWriter(std::function<void()> onFailure)
    : FState(std::make_shared<TState>()), FContext(std::make_unique<QObject>()), FOnFailure(std::move(onFailure)) {}

TVeskRecoveryWriter::~TVeskRecoveryWriter() {
    Wait();
}

void TVeskRecoveryWriter::Write(const QString& fileName, TVeskRecoveryData fields, QByteArray controlBytes) {
    // Taken here because controlBytes is moved from below.
    const qsizetype size = controlBytes.size();
    std::unique_lock lock(FState->Mutex);
    TJob job{fileName, std::move(fields), std::move(controlBytes), FState->Generation};
    if (FState->Running) {
        // The snapshot replaced leaves its buffer, already touched, for the next copy.
        if (FState->Waiting && FState->Waiting->ControlBytes.capacity() > FState->Spare.capacity())
            FState->Spare = std::move(FState->Waiting->ControlBytes);
        FState->Waiting = std::move(job);
        // PrepareBuffer locks the same mutex, which is not recursive.
        lock.unlock();
        // This one's buffer stays busy while it waits: the next copy gets one made ready meanwhile.
        PrepareBuffer(size);
        return;
    }
    FState->Running = true;
    lock.unlock();
    // The task ends before the writer does (its destructor waits), so it may use the context and callback.
    QThreadPool::globalInstance()->start(
        [state = FState, context = FContext.get(), onFailure = &FOnFailure, job = std::move(job)]() mutable {
            for (;;) {
                const bool written = WriteJob(job, state->Spare, state->Mutex);
                std::unique_lock lock(state->Mutex);
                if (job.Generation != state->Generation)
                    // Discarded while it was written.
                    QFile::remove(job.FileName);
                else if (!written && *onFailure)
                    QMetaObject::invokeMethod(context, *onFailure, Qt::QueuedConnection);
                if (!state->Waiting) {
                    // Cleared under the same lock that found the slot empty, so a Write coming
                    // later starts a new worker and no snapshot is left behind.
                    state->Running = false;
                    state->Idle.notify_all();
                    return;
                }
                job = std::move(*state->Waiting);
                state->Waiting.reset();
            }
        });
}

// The buffer may still have the length and bytes of an older snapshot; it is empty when there is
// no spare.
QByteArray TVeskRecoveryWriter::TakeBuffer() {
    const std::lock_guard lock(FState->Mutex);
    return std::exchange(FState->Spare, QByteArray());
}

void TVeskRecoveryWriter::PrepareBuffer(qsizetype size) {
    {
        const std::lock_guard lock(FState->Mutex);
        if (FState->Spare.capacity() >= size)
            return;
    }
    QThreadPool::globalInstance()->start([state = FState, size] {
        // Room to grow; filling it touches every page.
        QByteArray buffer(size + size / 8 + 1, '\0');
        // Only the capacity matters from here on: a size of 800 asked for 800 + 100 + 1 = 901
        // bytes.
        buffer.resize(0);
        const std::lock_guard lock(state->Mutex);
        if (buffer.capacity() > state->Spare.capacity())
            state->Spare = std::move(buffer);
    });
}

bool TVeskRecoveryWriter::Discard(const QString& fileName) {
    {
        const std::lock_guard lock(FState->Mutex);
        FState->Waiting.reset();
        // Raised before the file is deleted: a job of generation 0 that finishes later finds 1 and
        // removes its own file.
        ++FState->Generation;
    }
    return !QFileInfo::exists(fileName) || QFile::remove(fileName);
}

void TVeskRecoveryWriter::Wait() {
    std::unique_lock lock(FState->Mutex);
    // Running stays true while a snapshot waits, so that one is written too.
    FState->Idle.wait(lock, [this] { return !FState->Running; });
}

} // namespace Vesk
