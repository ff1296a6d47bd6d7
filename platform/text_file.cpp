#include "platform/text_file.h"

#include "platform/errors.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kartiva {

namespace {
constexpr std::size_t kBufferSize = 1 << 16;
constexpr char kCtrlZ = 26;
} // namespace

TextFile::TextFile(const std::string& path) : m_buffer(new char[kBufferSize])
{
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        throw IoError::FromErrno(errno);
}

TextFile::~TextFile() { Close(); }

void TextFile::Close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

bool TextFile::Fill()
{
    if (m_atEnd)
        return false;
    for (;;) {
        const ssize_t got = ::read(m_fd, m_buffer.get(), kBufferSize);
        if (got > 0) {
            m_pos = 0;
            m_end = static_cast<std::size_t>(got);
            return true;
        }
        if (got == 0) {
            m_atEnd = true;
            m_pos = m_end = 0;
            return false;
        }
        if (errno != EINTR)
            throw IoError::FromErrno(errno);
    }
}

bool TextFile::Eof()
{
    if (m_pos == m_end && !Fill())
        return true;
    return m_buffer[m_pos] == kCtrlZ;
}

void TextFile::ReadLine(std::string& line)
{
    line.clear();
    for (;;) {
        if (m_pos == m_end && !Fill())
            return;
        const char* start = m_buffer.get() + m_pos;
        const char* stop = m_buffer.get() + m_end;
        const char* lf = static_cast<const char*>(std::memchr(start, '\n', static_cast<std::size_t>(stop - start)));
        const char* chunkEnd = lf ? lf : stop;
        // Lone CRs are dropped; a CR before the LF is dropped as well.
        for (const char* p = start; p < chunkEnd;) {
            const char* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(chunkEnd - p)));
            const char* runEnd = cr ? cr : chunkEnd;
            line.append(p, runEnd);
            p = cr ? cr + 1 : chunkEnd;
        }
        if (lf) {
            m_pos = static_cast<std::size_t>(lf - m_buffer.get()) + 1;
            return;
        }
        m_pos = m_end;
    }
}

} // namespace kartiva
