#include "platform/huge_pages.h"

#include <new>
#include <utility>

#include <windows.h>

namespace kartiva {

// Large pages on Windows need a privilege that ordinary users lack and memory locked in place,
// so the block has pages of the usual size. VirtualAlloc gives them zeroed, and committed pages
// are charged only as they are touched.
HugePageBlock::HugePageBlock(std::size_t bytes)
{
    if (bytes == 0)
        return;
    const std::size_t pages = (bytes + kPageBytes - 1) / kPageBytes * kPageBytes;
    m_length = pages + kPageBytes;
    m_mapping = ::VirtualAlloc(nullptr, m_length, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!m_mapping)
        throw std::bad_alloc();
    const auto start = (reinterpret_cast<std::uintptr_t>(m_mapping) + kPageBytes - 1) & ~(kPageBytes - 1);
    m_data = reinterpret_cast<std::uint8_t*>(start);
}

HugePageBlock::~HugePageBlock() { Release(); }

void HugePageBlock::Release()
{
    if (m_mapping)
        ::VirtualFree(m_mapping, 0, MEM_RELEASE);
    m_mapping = nullptr;
    m_length = 0;
    m_data = nullptr;
}

} // namespace kartiva
