#include "platform/buffered_reader.h"

#include "platform/errors.h"

#include <algorithm>
#include <cstring>

// The part of the reader that is the same on every system: the buffer, and the message of a file
// cut short. Opening and reading are in buffered_reader.cpp and win32/buffered_reader_win32.cpp.
namespace kartiva {

void BufferedReader::RaiseShrunk() const
{
    if (m_errors == ReadErrors::Graphics) {
        GraphicsError e = GraphicsError::ReadFailed();
        e.AttachFile(m_path);
        throw e;
    }
    throw IoError(IoError::kReadBeyondEnd, m_path);
}

bool BufferedReader::Fill()
{
    const std::size_t left = m_end - m_pos;
    if (m_pos != 0) {
        std::memmove(m_buffer.get(), m_buffer.get() + m_pos, left);
        m_pos = 0;
        m_end = left;
    }
    const std::size_t got = ReadSome(m_buffer.get() + m_end, m_capacity - m_end);
    m_end += got;
    return got != 0;
}

std::size_t BufferedReader::Read(void* dst, std::size_t n)
{
    auto* out = static_cast<std::uint8_t*>(dst);
    std::size_t done = 0;
    while (done < n) {
        if (Buffered() == 0 && n - done >= m_capacity) {
            // A block at least as large as the buffer goes straight from the file.
            const std::size_t got = ReadSome(out + done, n - done);
            if (got == 0)
                break;
            done += got;
            m_consumed += got;
            continue;
        }
        if (Buffered() == 0 && !Fill())
            break;
        const std::size_t take = std::min(Buffered(), n - done);
        std::memcpy(out + done, Data(), take);
        Consume(take);
        done += take;
    }
    return done;
}

} // namespace kartiva
