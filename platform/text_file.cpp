#include "platform/text_file.h"

#include "platform/errors.h"
#include "platform/open_file.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace kartiva {

namespace {
constexpr std::size_t kBufferSize = 1 << 16;
constexpr char kCtrlZ = 26;
} // namespace

TextFile::TextFile(const std::string& path) : m_buffer(new char[kBufferSize])
{
    m_fd = OpenForReading(path);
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
    // A line always begins here; a Ctrl-Z in this place ends the file and stays unread, so
    // that every later read finds the end as well.
    if (Eof())
        return;
    for (;;) {
        if (m_pos == m_end && !Fill())
            return;
        const char* start = m_buffer.get() + m_pos;
        const char* stop = m_buffer.get() + m_end;
        const char* lf = static_cast<const char*>(std::memchr(start, '\n', static_cast<std::size_t>(stop - start)));
        const char* chunkEnd = lf ? lf : stop;
        // A CR before the LF and a CR on its own are both dropped, so every CR goes, wherever
        // the buffer boundary falls.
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
