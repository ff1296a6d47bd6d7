#include "platform/text_file.h"

#include "platform/errors.h"

#include <cstring>
#include <optional>

namespace kartiva {

namespace {
constexpr char kCtrlZ = 26;
} // namespace

TextFile::TextFile(const std::string& path, std::size_t bufferSize) : m_file(path, bufferSize, ReadErrors::Io) {}

bool TextFile::DecodeMarkedUtf16()
{
    std::uint8_t start[2];
    const std::optional<Utf16Order> order = Utf16MarkOf(start, m_file.ReadAt(start, sizeof start, 0));
    if (order)
        m_file.DecodeUtf16(*order);
    return order.has_value();
}

std::optional<std::uint64_t> TextFile::LineStartFrom(std::uint64_t offset) const
{
    char block[1 << 14];
    for (;;) {
        const std::size_t got = m_file.ReadAt(block, sizeof block, offset);
        if (got == 0)
            return std::nullopt;
        if (const void* lf = std::memchr(block, '\n', got)) {
            const std::uint64_t start = offset + std::uint64_t(static_cast<const char*>(lf) - block) + 1;
            return start < offset + got || m_file.ReadAt(block, 1, start) == 1 ? std::optional(start) : std::nullopt;
        }
        offset += got;
    }
}

bool TextFile::Eof()
{
    if (m_file.Buffered() == 0 && !m_file.Fill())
        return true;
    return m_file.Data()[0] == kCtrlZ;
}

void TextFile::RaiseLineTooLong() const
{
    CommandError error("Line longer than 64 MiB");
    error.AttachFile(m_file.Path(), m_lineNo);
    throw error;
}

void TextFile::ReadLine(std::string& line)
{
    line.clear();
    // A line always begins here; a Ctrl-Z in this place ends the file and stays unread, so
    // that every later read finds the end as well.
    if (Eof())
        return;
    ++m_lineNo;
    for (;;) {
        if (m_file.Buffered() == 0 && !m_file.Fill())
            return;
        const char* start = reinterpret_cast<const char*>(m_file.Data());
        const char* stop = start + m_file.Buffered();
        const char* lf = static_cast<const char*>(std::memchr(start, '\n', static_cast<std::size_t>(stop - start)));
        const char* chunkEnd = lf ? lf : stop;
        // A CR before the LF and a CR on its own are both dropped, so every CR goes, wherever
        // the buffer boundary falls.
        for (const char* p = start; p < chunkEnd;) {
            const char* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(chunkEnd - p)));
            const char* runEnd = cr ? cr : chunkEnd;
            if (static_cast<std::size_t>(runEnd - p) > kMaxLineBytes - line.size())
                RaiseLineTooLong();
            line.append(p, runEnd);
            p = cr ? cr + 1 : chunkEnd;
        }
        m_file.Consume(static_cast<std::size_t>((lf ? lf + 1 : stop) - start));
        if (lf)
            return;
    }
}

} // namespace kartiva
