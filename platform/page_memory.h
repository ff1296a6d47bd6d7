#pragma once

#include <cstddef>

namespace kartiva {

// Memory in whole pages straight from the system, for large blocks that should leave the process
// as soon as they are released. Returns nullptr when the system has none to give.
void* MapPages(std::size_t bytes);
// Releases what MapPages gave, with the size it was asked for.
void UnmapPages(void* pages, std::size_t bytes);

// Asks for the pages of [start, start + bytes) to be backed by huge pages where the system does
// that on request (Linux's transparent huge pages), so that the first write into fresh memory
// faults once per 2 MiB instead of once per 4 KiB. Only a hint: elsewhere it does nothing.
void AdviseHugePages(void* start, std::size_t bytes);

// A block aligned to `alignment` (a power of two that is a multiple of the pointer size), freed
// with FreeAligned and nothing else. Returns nullptr when there is no memory.
void* AllocateAligned(std::size_t alignment, std::size_t bytes);
void FreeAligned(void* block);

} // namespace kartiva
