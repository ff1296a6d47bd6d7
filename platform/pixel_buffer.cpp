#include "platform/pixel_buffer.h"

#include "platform/errors.h"

#include <cstdlib>
#include <new>
#include <utility>

namespace kartiva {

namespace {
// From this size on a block is a HugePageBlock: a huge page that faults in at once costs less
// than the 64 pages of 4 KiB of 256 KiB faulting in one by one (11 to 15 us each on the test
// machine). An overlay's bands of about 1 MiB (1,024,000 bytes for 8000 pixels of 32 bits) fell
// below the earlier bound of 1 MiB and faulted in 250 times each.
constexpr std::size_t kMapThreshold = std::size_t(256) << 10;
}

PixelBuffer::PixelBuffer(std::size_t size) : m_size(size)
{
    if (size == 0)
        return;
    if (size >= kMapThreshold) {
        try {
            m_block = HugePageBlock(size);
        } catch (const std::bad_alloc&) {
            throw GraphicsError::OutOfResources();
        }
        m_data = m_block.Data();
    } else {
        m_data = static_cast<std::uint8_t*>(std::malloc(size));
        if (!m_data)
            throw GraphicsError::OutOfResources();
    }
}

PixelBuffer::~PixelBuffer() { Release(); }

PixelBuffer::PixelBuffer(PixelBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_size(std::exchange(other.m_size, 0))
    , m_block(std::move(other.m_block))
{
}

PixelBuffer& PixelBuffer::operator=(PixelBuffer&& other) noexcept
{
    if (this != &other) {
        Release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_block = std::move(other.m_block);
    }
    return *this;
}

void PixelBuffer::Release()
{
    if (!m_data)
        return;
    if (!m_block.Data())
        std::free(m_data);
    m_block = HugePageBlock();
    m_data = nullptr;
    m_size = 0;
}

} // namespace kartiva
