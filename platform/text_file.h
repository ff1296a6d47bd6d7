#pragma once

#include "platform/buffered_reader.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kartiva {

// A text file opened for reading, read one line at a time. A line is every byte up to the next
// LF; the LF and a CR directly before it are not part of the line; a CR not followed by LF is
// dropped without ending the line. A Ctrl-Z byte where a line would begin ends the file. Bytes
// are taken as they are. Reads go through a large buffer.
//
// A line longer than 64 MiB is refused, naming the file and the line, before the line's text
// grows past that: a file without line ends (or a huge one by mistake) cannot take all memory.
class TextFile {
public:
    static constexpr std::size_t kDefaultBufferSize = std::size_t(1) << 16;

    // Opens for reading; raises IoError ("File not found", ...) when it cannot. The buffer size
    // changes nothing but the size of each read: a tiny buffer lets a short input cross many
    // buffer boundaries, which the fuzz target of the line rules relies on.
    explicit TextFile(const std::string& path, std::size_t bufferSize = kDefaultBufferSize);

    // Reads a file that begins with a UTF-16 byte-order mark (see Utf16MarkOf) as the same text
    // saved as UTF-8, mark and all: its lines, their numbers and their bytes are then exactly
    // those of the UTF-8 text. Returns whether the file has the mark. Only before anything is
    // read.
    bool DecodeMarkedUtf16();

    // True as soon as no unread byte is left, or a Ctrl-Z stands where the next line begins.
    bool Eof();

    // Reads the next line into `line` (replacing its content). Reading at the end gives "".
    // Raises "Line longer than 64 MiB" for a longer line.
    void ReadLine(std::string& line);

    // For a reader that takes plain lines straight from the buffer, without a copy: Unread()
    // gives the unread bytes the buffer holds (empty only at the end of the file), and
    // TakeLines(bytes, lines) takes the first `bytes` of them as `lines` whole lines, each
    // ending in its LF. Such a reader takes only lines that hold no CR, do not begin with a
    // Ctrl-Z and end within the view, and leaves every other line to ReadLine, so the line
    // rules stay in one place.
    std::string_view Unread()
    {
        if (m_file.Buffered() == 0)
            m_file.Fill();
        return Buffered();
    }
    // The same without reading more when none is left, so that views into bytes taken before
    // stay valid.
    std::string_view Buffered() const { return {reinterpret_cast<const char*>(m_file.Data()), m_file.Buffered()}; }
    void TakeLines(std::size_t bytes, std::uint64_t lines)
    {
        m_file.Consume(bytes);
        m_lineNo += lines;
    }

    static constexpr std::size_t kMaxLineBytes = std::size_t(64) << 20;

    // Bytes of the file not yet taken, by its size when it was opened.
    std::uint64_t Remaining() const { return m_file.Remaining(); }

    void Close() { m_file.Close(); }

    // For two readers of one file, each reading a part (not for text decoded from UTF-16):
    // where a line starts at or after `offset` (a byte of the file), if any does; the end of
    // this reader's part; and the start of another's, from which this reader then reads.
    std::optional<std::uint64_t> LineStartFrom(std::uint64_t offset) const;
    bool StopAt(std::uint64_t end) { return m_file.StopAt(end); }
    bool StartAt(std::uint64_t begin) { return m_file.Skip(begin); }
    // Whether the text ends at a Ctrl-Z at the start of a line, which stays unread.
    bool EndsAtMark() { return Eof() && m_file.Buffered() > 0; }

private:
    [[noreturn]] void RaiseLineTooLong() const;

    BufferedReader m_file;
    std::uint64_t m_lineNo = 0; // lines read so far, for the message of a line too long
};

} // namespace kartiva
