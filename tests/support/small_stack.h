#pragma once

#include <functional>

namespace Lumora::Testing {

// Runs a job on a thread with a small stack, where a recursive walk of a deep tree would overflow it; a
// job that does not end within two minutes fails the test.
void OnSmallStack(const std::function<void()>& job, unsigned stackBytes = 256 * 1024);

// Stack for the tests of bounded recursion (formulas recurse, to a fixed depth): small, but large enough for
// the frames of a sanitizer build, which are several times larger.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr unsigned FormulaStackBytes = 1024 * 1024;
#else
inline constexpr unsigned FormulaStackBytes = 256 * 1024;
#endif

} // namespace Lumora::Testing
