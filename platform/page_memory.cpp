#include "platform/page_memory.h"

#include <cstdlib>
#include <sys/mman.h>

namespace kartiva {

void* MapPages(std::size_t bytes)
{
    // Pages are counted against the memory the system may promise only once they are written.
    void* const pages = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return pages == MAP_FAILED ? nullptr : pages;
}

void UnmapPages(void* pages, std::size_t bytes) { ::munmap(pages, bytes); }

void AdviseHugePages(void* start, std::size_t bytes) { ::madvise(start, bytes, MADV_HUGEPAGE); }

void* AllocateAligned(std::size_t alignment, std::size_t bytes)
{
    // aligned_alloc wants a size that is a multiple of the alignment.
    return std::aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment);
}

void FreeAligned(void* block) { std::free(block); }

} // namespace kartiva
