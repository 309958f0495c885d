#pragma once

#include "app/editor/document/recovery_file.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace Vesk {

// Writes recovery files off the user-interface thread: the snapshot handed in is encoded and written
// atomically (mode 0600) by a task of the thread pool, one write at a time; a snapshot handed in while one
// is written waits, and a newer one replaces it.
class TVeskRecoveryWriter {
public:
    // onFailure is called on the thread that made the writer, by its event loop, when a write failed and
    // no discard came after it.
    explicit TVeskRecoveryWriter(std::function<void()> onFailure);
    // Waits for the write under way.
    ~TVeskRecoveryWriter();
    TVeskRecoveryWriter(const TVeskRecoveryWriter&) = delete;
    TVeskRecoveryWriter& operator=(const TVeskRecoveryWriter&) = delete;

    // fields: the document's fields and the caret; their text is decoded from controlBytes, the source
    // control's UTF-8 with any line breaks.
    void Write(const QString& fileName, TVeskRecoveryData fields, QByteArray controlBytes);
    // A buffer for the next controlBytes, of the capacity last prepared or used (empty while in use). Copying
    // a large text into fresh memory costs the user-interface thread far more than the copy: the system
    // maps each new page on first touch.
    QByteArray TakeBuffer();
    // Makes a buffer of at least size bytes ready for TakeBuffer, its memory touched off this thread.
    void PrepareBuffer(qsizetype size);
    // Drops a waiting snapshot and removes the file now, and again once a write under way has finished.
    // False when an existing file could not be removed.
    bool Discard(const QString& fileName);
    // Returns once no write is under way or waiting.
    void Wait();

private:
    struct TState;
    std::shared_ptr<TState> FState;
    std::unique_ptr<QObject> FContext;
    std::function<void()> FOnFailure;
};

} // namespace Vesk
