#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace kartiva {

// Fresh memory for a large block that is written all over soon after it is made (pixel rows,
// the slabs of a marker list, a cover's bits): mapped for the block alone, so that it leaves the
// process as soon as it is released, filled with zeros, and in whole huge pages where the system
// gives them, so that the first writes fault once per 2 MiB instead of once per 4 KiB. Raises
// std::bad_alloc when there is no memory.
class HugePageBlock {
public:
    static constexpr std::size_t kPageBytes = std::size_t(2) << 20;

    HugePageBlock() = default;
    explicit HugePageBlock(std::size_t bytes);
    ~HugePageBlock();
    HugePageBlock(HugePageBlock&& other) noexcept
        : m_mapping(std::exchange(other.m_mapping, nullptr)), m_length(std::exchange(other.m_length, 0)),
          m_data(std::exchange(other.m_data, nullptr))
    {
    }
    HugePageBlock& operator=(HugePageBlock&& other) noexcept
    {
        if (this != &other) {
            Release();
            m_mapping = std::exchange(other.m_mapping, nullptr);
            m_length = std::exchange(other.m_length, 0);
            m_data = std::exchange(other.m_data, nullptr);
        }
        return *this;
    }
    HugePageBlock(const HugePageBlock&) = delete;
    HugePageBlock& operator=(const HugePageBlock&) = delete;

    // The block's first byte, on a huge page boundary; null for an empty block.
    std::uint8_t* Data() const { return m_data; }

private:
    void Release();

    void* m_mapping = nullptr;
    std::size_t m_length = 0;
    std::uint8_t* m_data = nullptr;
};

} // namespace kartiva
