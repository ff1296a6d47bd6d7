#pragma once

#include "platform/huge_pages.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace kartiva {

// Items that each cover a run of image rows (from item.y - reachUp to item.y + reachDown, the
// same reach for all), kept so that the items touching a band of rows are found without looking
// at the others. Each item goes straight into the list of the band of its first row, in the
// order of addition, so the lists are ready as soon as the last item is added and no item is
// ever copied a second time: on these machines writing fresh memory costs more than anything
// else done per item, and a sort into a second list doubled it.
//
// A band's list is a chain of blocks of about 4 KiB, cut from slabs of one huge page each
// (HugePageBlock), so that millions of items fault in fresh memory once per 2 MiB and not once
// per 4 KiB. Only a band's last block is partly empty (and, after Append, the last block of each
// list appended); a band is at least 1 MiB (or one row) of an image of at most 4 GiB, so there
// are at most a few thousand bands and the waste stays a few MiB.
template <typename Item>
class RowBuckets {
    static_assert(std::is_trivially_copyable_v<Item>, "items are kept in raw memory");

public:
    RowBuckets(std::int64_t imageHeight, std::int64_t bandRows, std::int32_t reachUp, std::int32_t reachDown)
        : m_height(imageHeight), m_bandRows(bandRows), m_reachUp(reachUp), m_reachDown(reachDown),
          m_bands(std::size_t(imageHeight > 0 ? (imageHeight + bandRows - 1) / bandRows : 0))
    {
    }

    std::int64_t BandRows() const { return m_bandRows; }
    std::uint64_t Size() const { return m_count; }

    // Drops every item and gives their memory back.
    void Clear()
    {
        for (Band& band : m_bands)
            band = Band {};
        m_slabs.clear();
        m_freeBlocks = 0;
        m_count = 0;
    }

    // Keeps an item whose rows touch the image.
    void Add(const Item& item)
    {
        Band& band = m_bands[BandOf(item)];
        if (band.cursor == band.limit)
            StartBlock(band);
        *band.cursor++ = item;
        ++m_count;
    }

    // Takes over the items of `later`, made for the same image and bands, as if each had been
    // added after all of these: for lists gathered from parts of one file at once.
    void Append(RowBuckets&& later)
    {
        for (std::size_t b = 0; b < m_bands.size(); ++b) {
            Band& band = m_bands[b];
            Band& other = later.m_bands[b];
            Seal(band);
            Seal(other);
            band.runs.insert(band.runs.end(), other.runs.begin(), other.runs.end());
        }
        for (auto& slab : later.m_slabs)
            m_slabs.push_back(std::move(slab));
        later.m_slabs.clear();
        // The last slab may now be one of later's: new blocks come from a fresh one.
        m_freeBlocks = 0;
        m_count += std::exchange(later.m_count, 0);
    }

    // Calls visit(item) for every item with a row in top to bottom - 1, band by band and within
    // a band in the order of addition.
    template <typename Visit>
    void ForEachTouching(std::int64_t top, std::int64_t bottom, Visit&& visit) const
    {
        ForEachRunTouching(top, bottom, [&](const Item* begin, const Item* end) {
            for (const Item* item = begin; item != end; ++item) {
                if (std::int64_t(item->y) - m_reachUp < bottom && std::int64_t(item->y) + m_reachDown >= top)
                    visit(*item);
            }
        });
    }

    // Calls visitRun(begin, end) for runs of items that hold every item with a row in top to
    // bottom - 1, and items of the neighbouring rows too, for a caller that tests each item
    // itself (a drawing that clips does).
    template <typename VisitRun>
    void ForEachRunTouching(std::int64_t top, std::int64_t bottom, VisitRun&& visitRun) const
    {
        if (m_count == 0 || top >= bottom)
            return;
        const std::int64_t firstRow = std::max<std::int64_t>(top - m_reachUp - m_reachDown, 0);
        const std::size_t firstBand = std::size_t(firstRow / m_bandRows);
        const std::size_t lastBand = std::size_t((bottom - 1) / m_bandRows);
        for (std::size_t b = firstBand; b <= lastBand; ++b) {
            const Band& band = m_bands[b];
            for (const auto& [begin, end] : band.runs)
                visitRun(static_cast<const Item*>(begin), static_cast<const Item*>(end));
            visitRun(static_cast<const Item*>(band.blockStart), static_cast<const Item*>(band.cursor));
        }
    }

    // Calls change(item) for every item, to adjust what the items refer to.
    template <typename Change>
    void ForEach(Change&& change)
    {
        for (Band& band : m_bands) {
            for (auto& [begin, end] : band.runs)
                for (Item* item = begin; item != end; ++item)
                    change(*item);
            for (Item* item = band.blockStart; item != band.cursor; ++item)
                change(*item);
        }
    }

private:
    static constexpr std::size_t kBlockItems = std::max<std::size_t>(4096 / sizeof(Item), 1);
    static constexpr std::size_t kSlabBlocks = std::max<std::size_t>(HugePageBlock::kPageBytes / (kBlockItems * sizeof(Item)), 1);

    // A band's items: the runs of the blocks filled before, and the block being filled from
    // blockStart to cursor.
    struct Band {
        Item* blockStart = nullptr;
        Item* cursor = nullptr;
        Item* limit = nullptr;
        std::vector<std::pair<Item*, Item*>> runs;
    };

    // Closes the block being filled, so that the next item starts a new one.
    static void Seal(Band& band)
    {
        if (band.cursor != band.blockStart)
            band.runs.emplace_back(band.blockStart, band.cursor);
        band.blockStart = band.cursor = band.limit = nullptr;
    }

    void StartBlock(Band& band)
    {
        Seal(band);
        if (m_freeBlocks == 0) {
            m_slabs.emplace_back(kSlabBlocks * kBlockItems * sizeof(Item));
            m_freeBlocks = kSlabBlocks;
        }
        Item* block = reinterpret_cast<Item*>(m_slabs.back().Data()) + (kSlabBlocks - m_freeBlocks) * kBlockItems;
        --m_freeBlocks;
        band.blockStart = band.cursor = block;
        band.limit = block + kBlockItems;
    }

    // The band of an item's first row on the image. The row is below 2^31, and a 32-bit
    // division is several times quicker than a 64-bit one.
    std::size_t BandOf(const Item& item) const
    {
        const std::int64_t first = std::clamp<std::int64_t>(std::int64_t(item.y) - m_reachUp, 0, m_height - 1);
        return std::uint32_t(first) / std::uint32_t(m_bandRows);
    }

    std::int64_t m_height;
    std::int64_t m_bandRows;
    std::int32_t m_reachUp;
    std::int32_t m_reachDown;
    std::vector<Band> m_bands;
    std::vector<HugePageBlock> m_slabs;
    std::size_t m_freeBlocks = 0;
    std::uint64_t m_count = 0;
};

} // namespace kartiva
