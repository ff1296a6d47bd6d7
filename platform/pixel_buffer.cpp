#include "platform/pixel_buffer.h"

#include "platform/errors.h"
#include "platform/page_memory.h"

#include <cstdlib>
#include <new>
#include <utility>

namespace kartiva {

namespace {
constexpr std::size_t kMapThreshold = std::size_t(1) << 20;
}

PixelBuffer::PixelBuffer(std::size_t size) : m_size(size)
{
    if (size == 0)
        return;
    if (size >= kMapThreshold) {
        void* p = MapPages(size);
        if (!p)
            throw GraphicsError::OutOfResources();
        AdviseHugePages(p, size);
        m_data = static_cast<std::uint8_t*>(p);
        m_mapped = true;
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
    , m_mapped(std::exchange(other.m_mapped, false))
{
}

PixelBuffer& PixelBuffer::operator=(PixelBuffer&& other) noexcept
{
    if (this != &other) {
        Release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_mapped = std::exchange(other.m_mapped, false);
    }
    return *this;
}

void PixelBuffer::Release()
{
    if (!m_data)
        return;
    if (m_mapped)
        UnmapPages(m_data, m_size);
    else
        std::free(m_data);
    m_data = nullptr;
    m_size = 0;
}

} // namespace kartiva
