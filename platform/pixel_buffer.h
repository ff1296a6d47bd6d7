#pragma once

#include "platform/huge_pages.h"

#include <cstddef>
#include <cstdint>

namespace kartiva {

// A large block of memory for pixel rows. Big blocks are a HugePageBlock, since the first touch
// of fresh 4 KiB pages costs far more than the pixels written into them. Allocation failure raises "Out of system resources".
class PixelBuffer {
public:
    PixelBuffer() = default;
    explicit PixelBuffer(std::size_t size);
    ~PixelBuffer();
    PixelBuffer(PixelBuffer&& other) noexcept;
    PixelBuffer& operator=(PixelBuffer&& other) noexcept;
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;

    std::uint8_t* Data() { return m_data; }
    const std::uint8_t* Data() const { return m_data; }
    std::size_t Size() const { return m_size; }

private:
    void Release();

    std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    HugePageBlock m_block; // for big blocks; m_data is malloc's for small ones
};

} // namespace kartiva
