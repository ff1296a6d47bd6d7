#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace kartiva {

// Items that each cover a run of image rows (from item.y - reachUp to item.y + reachDown, the
// same reach for all), kept so that the items touching a band of rows are found without looking
// at the others. Items are added in any order; Sort() then orders them by the band of their first
// row with a counting sort, which keeps the order of addition within a band.
//
// Memory stays at two copies of the items at most: they are gathered in fixed chunks, which
// never copy when the list grows, and each chunk is released as soon as its items are sorted.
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
        if (m_chunks.empty() || m_chunks.back().size() == kChunk) {
            m_chunks.emplace_back();
            m_chunks.back().reserve(kChunk);
        }
        m_chunks.back().push_back(item);
        ++m_count;
    }

    void Sort()
    {
        const std::int64_t bands = (m_height + m_bandRows - 1) / m_bandRows;
        m_start.assign(std::size_t(bands) + 1, 0);
        for (const auto& chunk : m_chunks)
            for (const Item& item : chunk)
                ++m_start[Band(item) + 1];
        for (std::size_t band = 1; band < m_start.size(); ++band)
            m_start[band] += m_start[band - 1];
        std::vector<std::uint64_t> next(m_start.begin(), m_start.end() - 1);
        m_sorted = std::make_unique_for_overwrite<Item[]>(m_count);
        for (auto& chunk : m_chunks) {
            for (const Item& item : chunk)
                m_sorted[next[Band(item)]++] = item;
            std::vector<Item>().swap(chunk);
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
    static constexpr std::size_t kChunk = std::size_t(1) << 16;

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
    std::vector<std::vector<Item>> m_chunks;
    std::unique_ptr<Item[]> m_sorted;
    std::vector<std::uint64_t> m_start;
};

} // namespace kartiva
