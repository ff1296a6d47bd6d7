/*
 * Reads 16-bit records through a BufferedReader, copying whole byte pairs straight from its buffer
 * and refilling it when fewer than two remain; ReadRecord skips that loop whenever the buffer
 * holds a record.
 */
#include "platform/record_file.h"

#include "platform/errors.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kartiva {

namespace {
// 256 KiB per refill.
constexpr std::size_t kBufferSize = 1 << 18;
} // namespace

RecordFile16::RecordFile16(const std::string& path) : m_file(path, kBufferSize, ReadErrors::Io) {}

std::size_t RecordFile16::Read(std::int16_t* out, std::size_t count)
{
    // The bytes are copied as stored, which matches int16_t only on little-endian machines.
    static_assert(std::endian::native == std::endian::little, "records are copied as they are");
    std::size_t done = 0;
    while (done < count) {
        const std::size_t whole = m_file.Buffered() / 2;
        if (whole == 0) {
            // An odd byte left over stays in the buffer and pairs with the first one read.
            if (!m_file.Fill())
                break;
            continue;
        }
        // With 5 bytes buffered and 10 records asked, whole is 2: 4 bytes go out and one waits for
        // its pair.
        const std::size_t n = std::min(whole, count - done);
        std::memcpy(out + done, m_file.Data(), n * 2);
        m_file.Consume(n * 2);
        done += n;
    }
    return done;
}

std::int16_t RecordFile16::ReadRecord()
{
    std::int16_t value;
    if (m_file.Buffered() >= 2) {
        std::memcpy(&value, m_file.Data(), 2);
        m_file.Consume(2);
        return value;
    }
    if (Read(&value, 1) != 1)
        throw IoError(IoError::kReadBeyondEnd);
    return value;
}

} // namespace kartiva
