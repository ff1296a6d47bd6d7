#include "platform/page_mapping.h"

#include <windows.h>

namespace kartiva {

// VirtualAlloc gives the pages zeroed, and committed pages are charged only as they are touched.
void* MapPages(std::size_t bytes) { return ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE); }

// Large pages on Windows need a privilege that ordinary users lack and memory locked in place, so
// the block keeps pages of the usual size.
void AdviseHugePages(void*, std::size_t) {}

void UnmapPages(void* mapping, std::size_t) { ::VirtualFree(mapping, 0, MEM_RELEASE); }

} // namespace kartiva
