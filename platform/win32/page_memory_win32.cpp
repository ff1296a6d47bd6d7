#include "platform/page_memory.h"

#include <malloc.h>
#include <windows.h>

namespace kartiva {

void* MapPages(std::size_t bytes) { return ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE); }

void UnmapPages(void* pages, std::size_t) { ::VirtualFree(pages, 0, MEM_RELEASE); }

// Large pages on Windows need a privilege that ordinary users lack and memory locked in place;
// fresh pages come in the usual size.
void AdviseHugePages(void*, std::size_t) {}

void* AllocateAligned(std::size_t alignment, std::size_t bytes) { return ::_aligned_malloc(bytes, alignment); }

void FreeAligned(void* block) { ::_aligned_free(block); }

} // namespace kartiva
