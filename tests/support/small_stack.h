#pragma once

#include <functional>

namespace Lumora::Testing {

// Runs a job on a thread with a small stack, where a recursive walk of a deep tree would overflow it; a
// job that does not end within two minutes fails the test.
void OnSmallStack(const std::function<void()>& job, unsigned stackBytes = 256 * 1024);

} // namespace Lumora::Testing
