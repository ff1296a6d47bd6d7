#include "platform/huge_pages.h"

#include <new>
#include <utility>

#include <sys/mman.h>

namespace kartiva {

HugePageBlock::HugePageBlock(std::size_t bytes)
{
    if (bytes == 0)
        return;
    const std::size_t pages = (bytes + kPageBytes - 1) / kPageBytes * kPageBytes;
    // One huge page more than needed, so that the block can start on a huge page boundary. The
    // address space is not memory: only the pages written are.
    m_length = pages + kPageBytes;
    m_mapping = ::mmap(nullptr, m_length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (m_mapping == MAP_FAILED) {
        m_mapping = nullptr;
        throw std::bad_alloc();
    }
    const auto start = (reinterpret_cast<std::uintptr_t>(m_mapping) + kPageBytes - 1) & ~(kPageBytes - 1);
    m_data = reinterpret_cast<std::uint8_t*>(start);
    // Only a request: where the system gives no huge pages, the block has small ones.
    ::madvise(m_data, pages, MADV_HUGEPAGE);
}

HugePageBlock::~HugePageBlock() { Release(); }

void HugePageBlock::Release()
{
    if (m_mapping)
        ::munmap(m_mapping, m_length);
    m_mapping = nullptr;
    m_length = 0;
    m_data = nullptr;
}

} // namespace kartiva
