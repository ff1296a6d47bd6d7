#include "platform/page_mapping.h"

#include <sys/mman.h>

namespace kartiva {

void* MapPages(std::size_t bytes)
{
    // Address space, not memory: only the pages written are.
    void* const mapping = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return mapping == MAP_FAILED ? nullptr : mapping;
}

void AdviseHugePages(void* start, std::size_t bytes) { ::madvise(start, bytes, MADV_HUGEPAGE); }

void UnmapPages(void* mapping, std::size_t bytes) { ::munmap(mapping, bytes); }

} // namespace kartiva
