#include "platform/buffered_reader.h"

#include "platform/errors.h"

#include <algorithm>
#include <cstring>

// The part of the reader that is the same on every system: the buffer, the decoding of UTF-16
// text and the messages of failures. Opening and reading are in buffered_reader.cpp and
// win32/buffered_reader_win32.cpp.
namespace kartiva {

BufferedReader::~BufferedReader() { Close(); }

void BufferedReader::RaiseReadFailure(const IoError& ioError) const
{
    if (m_errors == ReadErrors::Graphics) {
        GraphicsError e = GraphicsError::ReadFailed();
        e.AttachFile(m_path);
        throw e;
    }
    throw ioError;
}

void BufferedReader::RaiseShrunk() const { RaiseReadFailure(IoError(IoError::kReadBeyondEnd, m_path)); }

std::size_t BufferedReader::ReadSome(std::uint8_t* dst, std::size_t n)
{
    if (m_utf16)
        return ReadDecoded(dst, n);
    return m_read >= m_stop ? 0 : ReadFile(dst, std::size_t(std::min<std::uint64_t>(n, m_stop - m_read)));
}

void BufferedReader::DecodeUtf16(Utf16Order order)
{
    constexpr std::size_t kRawBytes = std::size_t(1) << 16;
    m_utf16 = std::make_unique<Utf16Stage>(order);
    m_utf16->raw.resize(kRawBytes);
    m_utf16->decoded.resize(Utf16Decoder::MaxOutput(kRawBytes));
}

std::size_t BufferedReader::ReadDecoded(std::uint8_t* dst, std::size_t n)
{
    Utf16Stage& stage = *m_utf16;
    if (n == 0)
        return 0;
    while (stage.pos == stage.end) {
        if (stage.finished)
            return 0;
        const std::size_t got = ReadFile(stage.raw.data(), stage.raw.size());
        stage.pos = 0;
        stage.end = got != 0 ? stage.decoder.Decode(stage.raw.data(), got, stage.decoded.data())
                             : stage.decoder.Finish(stage.decoded.data());
        stage.finished = got == 0;
    }
    const std::size_t take = std::min(n, stage.end - stage.pos);
    std::memcpy(dst, stage.decoded.data() + stage.pos, take);
    stage.pos += take;
    return take;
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

bool BufferedReader::Skip(std::uint64_t n)
{
    const std::size_t buffered = std::size_t(std::min<std::uint64_t>(n, Buffered()));
    Consume(buffered);
    n -= buffered;
    if (n == 0)
        return true;
    // Decoded text is passed over by decoding it.
    while (m_utf16 && n > 0) {
        if (!Fill())
            return false;
        const std::size_t take = std::size_t(std::min<std::uint64_t>(n, Buffered()));
        Consume(take);
        n -= take;
    }
    if (n == 0)
        return true;
    // Past the buffer the file position moves on without reading the bytes in between.
    if (n > Remaining())
        return false;
    SkipFile(n);
    m_consumed += n;
    m_read += n;
    return true;
}

} // namespace kartiva
