#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include <sys/mman.h>

namespace kartiva {

inline constexpr std::size_t kHugePageBytes = std::size_t(2) << 20;

// Room for `count` trivially copyable items, left uninitialised, mapped for the list alone and
// unmapped with it, so that a released list leaves the process at once. With `huge`, in whole
// huge pages where the system gives them: the first write into fresh memory then faults once
// per 2 MiB instead of once per 4 KiB. Raises std::bad_alloc when there is no memory.
template <typename Item>
class HugePageItems {
    static_assert(std::is_trivially_copyable_v<Item>);

public:
    HugePageItems() = default;
    HugePageItems(std::size_t count, bool huge)
    {
        if (count == 0)
            return;
        const std::size_t bytes = (count * sizeof(Item) + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
        // One huge page more than needed, so that the items can start on a huge page boundary.
        m_length = bytes + kHugePageBytes;
        m_mapping = ::mmap(nullptr, m_length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m_mapping == MAP_FAILED) {
            m_mapping = nullptr;
            throw std::bad_alloc();
        }
        const auto start = (reinterpret_cast<std::uintptr_t>(m_mapping) + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
        m_items = reinterpret_cast<Item*>(start);
        if (huge)
            ::madvise(m_items, bytes, MADV_HUGEPAGE);
    }
    ~HugePageItems() { Release(); }
    HugePageItems(HugePageItems&& other) noexcept { *this = std::move(other); }
    HugePageItems& operator=(HugePageItems&& other) noexcept
    {
        if (this != &other) {
            Release();
            m_mapping = std::exchange(other.m_mapping, nullptr);
            m_length = std::exchange(other.m_length, 0);
            m_items = std::exchange(other.m_items, nullptr);
        }
        return *this;
    }

    Item& operator[](std::size_t i) { return m_items[i]; }
    const Item& operator[](std::size_t i) const { return m_items[i]; }

private:
    void Release()
    {
        if (m_mapping)
            ::munmap(m_mapping, m_length);
        m_mapping = nullptr;
        m_items = nullptr;
    }

    void* m_mapping = nullptr;
    std::size_t m_length = 0;
    Item* m_items = nullptr;
};

// Items that each cover a run of image rows (from item.y - reachUp to item.y + reachDown, the
// same reach for all), kept so that the items touching a band of rows are found without looking
// at the others. Items are added in any order; Sort() then orders them by the band of their first
// row with a counting sort, which keeps the order of addition within a band.
//
// Memory stays at two copies of the items at most: they are gathered in fixed chunks, which
// never copy when the list grows, and each chunk is released as soon as its items are sorted.
// Chunks are asked for in huge pages (HugePageItems), since millions of items would otherwise
// fault in fresh memory one small page at a time. The sorted list keeps small pages: its writes
// advance through every band's part of it at once, so huge pages would make all of it resident
// while the chunks still are, doubling the peak.
template <typename Item>
class RowBuckets {
public:
    RowBuckets(std::int64_t imageHeight, std::int64_t bandRows, std::int32_t reachUp, std::int32_t reachDown)
        : m_height(imageHeight), m_bandRows(bandRows), m_reachUp(reachUp), m_reachDown(reachDown)
    {
    }

    std::int64_t BandRows() const { return m_bandRows; }
    std::uint64_t Size() const { return m_count; }

    // Keeps an item whose rows touch the image.
    void Add(const Item& item)
    {
        if (m_inLastChunk == kChunk || m_chunks.empty()) {
            m_chunks.emplace_back(kChunk, true);
            m_inLastChunk = 0;
        }
        m_chunks.back()[m_inLastChunk++] = item;
        ++m_count;
    }

    void Sort()
    {
        const std::int64_t bands = (m_height + m_bandRows - 1) / m_bandRows;
        m_start.assign(std::size_t(bands) + 1, 0);
        for (std::size_t c = 0; c < m_chunks.size(); ++c)
            for (std::size_t i = 0; i < ChunkSize(c); ++i)
                ++m_start[Band(m_chunks[c][i]) + 1];
        for (std::size_t band = 1; band < m_start.size(); ++band)
            m_start[band] += m_start[band - 1];
        std::vector<std::uint64_t> next(m_start.begin(), m_start.end() - 1);
        m_sorted = HugePageItems<Item>(m_count, false);
        for (std::size_t c = 0; c < m_chunks.size(); ++c) {
            for (std::size_t i = 0; i < ChunkSize(c); ++i) {
                const Item& item = m_chunks[c][i];
                m_sorted[next[Band(item)]++] = item;
            }
            m_chunks[c] = HugePageItems<Item>();
        }
        m_chunks.clear();
    }

    // Calls visit(item) for every item with a row in top to bottom - 1.
    template <typename Visit>
    void ForEachTouching(std::int64_t top, std::int64_t bottom, Visit&& visit) const
    {
        if (m_count == 0 || top >= bottom)
            return;
        const std::int64_t firstRow = std::max<std::int64_t>(top - m_reachUp - m_reachDown, 0);
        const std::size_t firstBand = std::size_t(firstRow / m_bandRows);
        const std::size_t lastBand = std::size_t((bottom - 1) / m_bandRows);
        for (std::uint64_t i = m_start[firstBand]; i < m_start[lastBand + 1]; ++i) {
            const Item& item = m_sorted[i];
            if (std::int64_t(item.y) - m_reachUp < bottom && std::int64_t(item.y) + m_reachDown >= top)
                visit(item);
        }
    }

private:
    // One huge page of items.
    static constexpr std::size_t kChunk = kHugePageBytes / sizeof(Item);

    std::size_t ChunkSize(std::size_t c) const { return c + 1 == m_chunks.size() ? m_inLastChunk : kChunk; }


    // The band of an item's first row on the image.
    std::size_t Band(const Item& item) const
    {
        const std::int64_t first = std::clamp<std::int64_t>(std::int64_t(item.y) - m_reachUp, 0, m_height - 1);
        return std::size_t(first / m_bandRows);
    }

    std::int64_t m_height;
    std::int64_t m_bandRows;
    std::int32_t m_reachUp;
    std::int32_t m_reachDown;
    std::uint64_t m_count = 0;
    std::vector<HugePageItems<Item>> m_chunks;
    std::size_t m_inLastChunk = 0;
    HugePageItems<Item> m_sorted;
    std::vector<std::uint64_t> m_start;
};

} // namespace kartiva
