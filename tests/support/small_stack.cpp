/*
 * Runs a job on its own QThread, whose stack size must be set before start() to take effect.
 */
#include "tests/support/small_stack.h"

#include <QThread>
#include <gtest/gtest.h>
#include <memory>

namespace Lumora::Testing {

void OnSmallStack(const std::function<void()>& job, unsigned stackBytes) {
    std::unique_ptr<QThread> thread(QThread::create(job));
    thread->setStackSize(stackBytes);
    thread->start();
    ASSERT_TRUE(thread->wait(120000));
}

} // namespace Lumora::Testing
