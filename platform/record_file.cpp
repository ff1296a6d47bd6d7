#include "platform/record_file.h"

#include "platform/errors.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kartiva {

RecordFile16::RecordFile16(const std::string& path)
{
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        throw IoError::FromErrno(errno);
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

std::size_t RecordFile16::Read(std::int16_t* out, std::size_t count)
{
    static_assert(std::endian::native == std::endian::little, "records are read in place");
    auto* bytes = reinterpret_cast<unsigned char*>(out);
    const std::size_t want = count * 2;
    std::size_t have = 0;
    if (m_hasCarry && want > 0) {
        bytes[0] = m_carry;
        have = 1;
        m_hasCarry = false;
    }
    while (have < want && !m_atEnd) {
        const ssize_t got = ::read(m_fd, bytes + have, want - have);
        if (got > 0) {
            have += static_cast<std::size_t>(got);
        } else if (got == 0) {
            m_atEnd = true;
        } else if (errno != EINTR) {
            throw IoError::FromErrno(errno);
        }
    }
    if (have % 2 != 0) {
        m_carry = bytes[have - 1];
        m_hasCarry = true;
    }
    return have / 2;
}

} // namespace kartiva
