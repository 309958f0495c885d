#pragma once

#include <QByteArray>
#include <QString>
#include <ostream>

// Lets test failures show texts and bytes instead of raw objects.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray& bytes, std::ostream* out) {
    *out << '[' << bytes.toHex(' ').constData() << ']';
}

#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// Runs a job on a thread with a small stack, where a recursive walk of a deep tree would overflow it.
inline void OnSmallStack(const std::function<void()>& job, unsigned stackBytes = 256 * 1024) {
    std::unique_ptr<QThread> thread(QThread::create(job));
    thread->setStackSize(stackBytes);
    thread->start();
    ASSERT_TRUE(thread->wait(120000));
}
