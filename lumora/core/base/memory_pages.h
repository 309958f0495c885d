#pragma once

#include <cstddef>

namespace Lumora {

// Asks the system to back the whole large pages within bytes at data, a buffer about to be written
// throughout, with large pages where it can: a few faults for the buffer instead of one for each small
// page, which costs far more than writing the page. Elsewhere it does nothing.
void AdviseLargePages(void* data, size_t bytes) noexcept;

} // namespace Lumora
