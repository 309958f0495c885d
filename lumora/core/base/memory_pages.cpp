#include "lumora/core/base/memory_pages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace Lumora {

void AdviseLargePages(void* data, size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // The advice is given for whole small pages; the system uses large ones where they fit.
    constexpr uintptr_t SmallPage = 4096;
    const auto start = (reinterpret_cast<uintptr_t>(data) + SmallPage - 1) & ~(SmallPage - 1);
    const auto end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(SmallPage - 1);
    // Refused where large pages are off: the buffer is then paged as any other.
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

} // namespace Lumora
