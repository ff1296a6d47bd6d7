#pragma once

#include <cstddef>

namespace kartiva {

// Memory mapped straight from the system for one block (HugePageBlock), in whole pages, zeroed.
// MapPages returns null when the system has none. AdviseHugePages asks for huge pages over the
// given range, only a request: where the system gives none, the range keeps small pages.
void* MapPages(std::size_t bytes);
void AdviseHugePages(void* start, std::size_t bytes);
void UnmapPages(void* mapping, std::size_t bytes);

} // namespace kartiva
