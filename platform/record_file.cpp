#include "platform/record_file.h"

#include "platform/errors.h"
#include "platform/open_file.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kartiva {

namespace {
constexpr std::size_t kBufferSize = 1 << 18;
} // namespace

RecordFile16::RecordFile16(const std::string& path) : m_buffer(new unsigned char[kBufferSize])
{
    m_fd = OpenForReading(path);
    ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

RecordFile16::~RecordFile16() { Close(); }

void RecordFile16::Close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

bool RecordFile16::Fill()
{
    if (m_atEnd)
        return false;
    const std::size_t left = m_end - m_pos;
    std::memmove(m_buffer.get(), m_buffer.get() + m_pos, left);
    m_pos = 0;
    m_end = left;
    for (;;) {
        const ssize_t got = ::read(m_fd, m_buffer.get() + m_end, kBufferSize - m_end);
        if (got > 0) {
            m_end += static_cast<std::size_t>(got);
            return true;
        }
        if (got == 0) {
            m_atEnd = true;
            return false;
        }
        if (errno != EINTR)
            throw IoError::FromErrno(errno);
    }
}

std::size_t RecordFile16::Read(std::int16_t* out, std::size_t count)
{
    static_assert(std::endian::native == std::endian::little, "records are copied as they are");
    std::size_t done = 0;
    while (done < count) {
        const std::size_t whole = (m_end - m_pos) / 2;
        if (whole == 0) {
            if (!Fill())
                break;
            continue;
        }
        const std::size_t n = std::min(whole, count - done);
        std::memcpy(out + done, m_buffer.get() + m_pos, n * 2);
        m_pos += n * 2;
        done += n;
    }
    return done;
}

std::int16_t RecordFile16::ReadRecord()
{
    std::int16_t value;
    if (m_end - m_pos >= 2) {
        std::memcpy(&value, m_buffer.get() + m_pos, 2);
        m_pos += 2;
        return value;
    }
    if (Read(&value, 1) != 1)
        throw IoError(IoError::kReadBeyondEnd);
    return value;
}

} // namespace kartiva
