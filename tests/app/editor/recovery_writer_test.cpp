#include "app/editor/document/editor_document.h"
#include "app/editor/document/recovery_writer.h"
#include "tests/support/qt_printers.h"
#include "tests/support/test_files.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace Vesk;
using Lumora::Testing::ReadFile;

namespace {

// The failure is told by the event loop of the writer's thread.
void EnsureCoreApplication() {
    static int argc = 1;
    static char name[] = "vesk_editor_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

bool ProcessEventsUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    return done();
}

// The write hook: counts the writes, notes the thread of the last one and holds the first until released.
std::atomic<int> Writes{0};
std::atomic<QThread*> WritingThread{nullptr};
std::atomic<bool> HoldFirst{false};
std::atomic<bool> Released{false};

void CountWrite() {
    WritingThread = QThread::currentThread();
    if (Writes++ == 0 && HoldFirst)
        while (!Released)
            QThread::msleep(1);
}

class RecoveryWriterTest : public testing::Test {
protected:
    void SetUp() override {
        EnsureCoreApplication();
        Writes = 0;
        WritingThread = nullptr;
        HoldFirst = false;
        Released = false;
        WriteAtomicBeforeRenameHook = CountWrite;
    }
    void TearDown() override { WriteAtomicBeforeRenameHook = nullptr; }

    static TVeskRecoveryData Fields(int line) {
        TVeskRecoveryData fields;
        fields.FileName = QStringLiteral("/tmp/own.md");
        fields.Line = line;
        fields.Column = 2;
        return fields;
    }
    // The text and line of the recovery file.
    static QString Written(const QString& file, int* line = nullptr) {
        TVeskRecoveryData data;
        if (!ReadRecoveryJson(ReadFile(file), data))
            return QStringLiteral("(unreadable)");
        if (line)
            *line = data.Line;
        return data.Text;
    }
    // Holds the first write until the test releases it.
    static void HoldTheFirstWrite() { HoldFirst = true; }
    static void WaitUntilWriting() {
        ASSERT_TRUE(ProcessEventsUntil([] { return Writes > 0; }));
    }

    QString File() const { return FFolder.filePath(QStringLiteral("recovery.json")); }

    QTemporaryDir FFolder;
};

TEST_F(RecoveryWriterTest, WritesOffTheCallersThreadOneAtATimeAndTheNewestSnapshotWins) {
    bool failed = false;
    TVeskRecoveryWriter writer([&] { failed = true; });
    HoldTheFirstWrite();
    writer.Write(File(), Fields(1), "erste\r\nFassung");
    WaitUntilWriting();
    // While the first is written, the second waits and the third replaces it.
    writer.Write(File(), Fields(2), "zweite");
    writer.Write(File(), Fields(3), "dritte\rFassung");
    Released = true;
    writer.Wait();
    EXPECT_EQ(Writes, 2);
    EXPECT_NE(WritingThread.load(), QThread::currentThread());
    int line = 0;
    EXPECT_EQ(Written(File(), &line), QStringLiteral("dritte\nFassung")) << "line breaks as the buffer has them";
    EXPECT_EQ(line, 3);
    struct stat status;
    ASSERT_EQ(::stat(QFile::encodeName(File()).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    QCoreApplication::processEvents();
    EXPECT_FALSE(failed);
}

// While a slow write is under way, every tick replaces the waiting snapshot. The next copy must not touch
// fresh memory of the text's size on the caller's thread: a buffer is made ready while a snapshot waits, and
// the replaced one's buffer is kept.
TEST_F(RecoveryWriterTest, AReplacedSnapshotLeavesItsBufferForTheNextCopy) {
    TVeskRecoveryWriter writer(nullptr);
    HoldTheFirstWrite();
    writer.Write(File(), Fields(1), "erste");
    WaitUntilWriting();
    QByteArray waiting(1 << 20, 'x');
    const char* memory = waiting.constData();
    writer.Write(File(), Fields(2), std::move(waiting));
    // The waiting snapshot's buffer stays busy, so one of its size is made ready meanwhile.
    QByteArray ready;
    EXPECT_TRUE(ProcessEventsUntil([&] {
        if (ready.capacity() < 1 << 20)
            ready = writer.TakeBuffer();
        return ready.capacity() >= 1 << 20;
    }));
    EXPECT_NE(ready.constData(), memory);
    writer.Write(File(), Fields(3), "dritte");
    EXPECT_EQ(writer.TakeBuffer().constData(), memory);
    Released = true;
    writer.Wait();
    EXPECT_EQ(Written(File()), QStringLiteral("dritte"));
}

TEST_F(RecoveryWriterTest, ADiscardRemovesTheFileAlsoWhenAWriteIsUnderWay) {
    TVeskRecoveryWriter writer(nullptr);
    HoldTheFirstWrite();
    writer.Write(File(), Fields(1), "verworfen");
    WaitUntilWriting();
    writer.Write(File(), Fields(2), "wartet");
    EXPECT_TRUE(writer.Discard(File()));
    Released = true;
    writer.Wait();
    EXPECT_FALSE(QFileInfo::exists(File()));
    EXPECT_EQ(Writes, 1) << "the waiting snapshot is dropped";

    writer.Write(File(), Fields(3), "neu");
    writer.Wait();
    EXPECT_EQ(Written(File()), QStringLiteral("neu"));
}

// The window logs a failed snapshot and tries again at its next tick.
TEST_F(RecoveryWriterTest, AFailedWriteIsToldOnTheCallersThread) {
    QThread* toldOn = nullptr;
    TVeskRecoveryWriter writer([&] { toldOn = QThread::currentThread(); });
    writer.Write(FFolder.filePath(QStringLiteral("missing/recovery.json")), Fields(1), "text");
    writer.Wait();
    EXPECT_TRUE(ProcessEventsUntil([&] { return toldOn != nullptr; }));
    EXPECT_EQ(toldOn, QThread::currentThread());
}

} // namespace
