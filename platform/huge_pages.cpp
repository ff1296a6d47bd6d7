#include "platform/huge_pages.h"

#include "platform/page_mapping.h"

#include <new>

namespace kartiva {

HugePageBlock::HugePageBlock(std::size_t bytes)
{
    if (bytes == 0)
        return;
    const std::size_t pages = (bytes + kPageBytes - 1) / kPageBytes * kPageBytes;
    // One huge page more than needed, so that the block can start on a huge page boundary.
    m_length = pages + kPageBytes;
    m_mapping = MapPages(m_length);
    if (!m_mapping) {
        m_length = 0;
        throw std::bad_alloc();
    }
    const auto start = (reinterpret_cast<std::uintptr_t>(m_mapping) + kPageBytes - 1) & ~(kPageBytes - 1);
    m_data = reinterpret_cast<std::uint8_t*>(start);
    AdviseHugePages(m_data, pages);
}

HugePageBlock::~HugePageBlock() { Release(); }

void HugePageBlock::Release()
{
    if (m_mapping)
        UnmapPages(m_mapping, m_length);
    m_mapping = nullptr;
    m_length = 0;
    m_data = nullptr;
}

} // namespace kartiva
