#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace Lumora::Testing {

// The growth of the peak resident size while job runs in a child process in which every allocated byte is
// written, so that the growth is what job allocated at its most; false with error when the child could not
// measure it or job failed.
bool TryMeasurePeakGrowth(const std::function<void()>& job, int64_t& growth, std::string& error);
// Why the peak growth cannot be measured here (AddressSanitizer keeps its own allocator), or null.
const char* PeakGrowthUnmeasurableReason();

} // namespace Lumora::Testing
