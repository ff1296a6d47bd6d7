#pragma once

#include "platform/utf16_decoder.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kartiva {

class IoError;

// Which family of messages a reader's failures are reported in: the text and record files give
// the system's error as an IoError code ("File not found", ...), a picture gives its own
// GraphicsError ("Cannot open file %s", "Stream read error").
enum class ReadErrors { Io, Graphics };

// An existing file opened for reading only and read in order through one buffer. Every reader
// of outside files goes through this class, so opening, the mapping of failures to messages and
// the bookkeeping of what is left live in one place.
//
// The unread part of the buffer is Data() .. Data() + Buffered(); a caller takes bytes with
// Consume() and asks for more with Fill(). Read() copies a given count, straight from the file
// for counts larger than the buffer, so a large block is not copied twice.
class BufferedReader {
public:
    // Opens `path`. With ReadErrors::Io a failure raises IoError: 2 "File not found" when the
    // folder exists but the file does not, 3 "Invalid filename" when a folder on the path is
    // missing, 4 "Too many open files", 5 "File access denied" when the system refuses access
    // or the name is a folder, and also for anything that is not a regular file (a FIFO, a
    // device, a socket), without waiting on it. With ReadErrors::Graphics any other failure
    // raises "Cannot open file %s".
    //
    // A file that ends before the size it had when it was opened was cut short while being read:
    // the read that finds the early end raises "Read beyond end of file" (IoError 100), or
    // "Stream read error" for a picture, naming the file.
    BufferedReader(const std::string& path, std::size_t bufferSize, ReadErrors errors);
    ~BufferedReader();
    BufferedReader(const BufferedReader&) = delete;
    BufferedReader& operator=(const BufferedReader&) = delete;

    const std::string& Path() const { return m_path; }
    const std::uint8_t* Data() const { return m_buffer.get() + m_pos; }
    std::size_t Buffered() const { return m_end - m_pos; }
    // Takes n of the buffered bytes (n <= Buffered()).
    void Consume(std::size_t n)
    {
        m_pos += n;
        m_consumed += n;
    }

    // Keeps the unread bytes, moved to the front of the buffer, and reads more after them with
    // one read. Returns false, reading nothing, once the file has no more bytes. The buffer must
    // not be full.
    bool Fill();

    // Copies up to n bytes into dst and returns how many: fewer only at the end of the file.
    std::size_t Read(void* dst, std::size_t n);

    // Passes over n bytes; returns false when the file ends first.
    bool Skip(std::uint64_t n);

    // Copies up to n bytes from `offset` into dst without moving the file's position, and returns
    // how many: fewer only at the end of the file. Raises the reader's read error when a read
    // fails. Several threads may read at once, with no other use of the reader meanwhile.
    std::size_t ReadAt(void* dst, std::size_t n, std::uint64_t offset) const;

    // From now on hands out the file's UTF-16 text in `order` as UTF-8 (see Utf16Decoder): Data(),
    // Read() and Skip() give and count the UTF-8 bytes, while ReadAt() and Remaining()
    // still speak of the file's own bytes. Only before anything is read.
    void DecodeUtf16(Utf16Order order);

    // Bytes of the file not yet taken, by its size when it was opened.
    std::uint64_t Remaining() const { return m_consumed < m_size ? m_size - m_consumed : 0; }

    // From now on the file ends, for this reader, at byte `end` of the file, so that two readers
    // may take two parts of one file; false, changing nothing, when the reader has read past it
    // already. Not for decoded text.
    bool StopAt(std::uint64_t end)
    {
        if (m_read > end)
            return false;
        m_stop = end;
        return true;
    }

    void Close();

private:
    // Reads up to n bytes at the file position, decoded when DecodeUtf16 was called; returns 0
    // only at the end of the file.
    std::size_t ReadSome(std::uint8_t* dst, std::size_t n);
    // Reads up to n of the file's own bytes at the file position with one call (none at the end).
    std::size_t ReadFile(std::uint8_t* dst, std::size_t n);
    // Hands out UTF-8 decoded from the file's UTF-16 bytes, a buffer of them at a time.
    std::size_t ReadDecoded(std::uint8_t* dst, std::size_t n);
    // Moves the file position n bytes on (they are known to be there).
    void SkipFile(std::uint64_t n);
    // Raises the reader's failure: "Stream read error" for a picture, else `ioError`.
    [[noreturn]] void RaiseReadFailure(const IoError& ioError) const;
    // The system's error code `err` of a failed read, as RaiseReadFailure raises it.
    [[noreturn]] void RaiseReadError(int err) const;
    [[noreturn]] void RaiseShrunk() const;

    std::string m_path;
    int m_fd = -1;
    ReadErrors m_errors;
    std::unique_ptr<std::uint8_t[]> m_buffer;
    std::size_t m_capacity;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    std::uint64_t m_size = 0;     // the file's size when it was opened
    std::uint64_t m_consumed = 0; // bytes handed to the caller or skipped
    std::uint64_t m_read = 0;     // bytes read from the file or skipped over in it
    bool m_atEnd = false;
    std::uint64_t m_stop = ~std::uint64_t(0); // where this reader's part of the file ends

    // Decoding UTF-16: the file's bytes are read into `raw` and decoded into `decoded`, from
    // which ReadSome hands out what fits.
    struct Utf16Stage {
        explicit Utf16Stage(Utf16Order order) : decoder(order) {}
        Utf16Decoder decoder;
        std::vector<std::uint8_t> raw;
        std::vector<std::uint8_t> decoded;
        std::size_t pos = 0;
        std::size_t end = 0;
        bool finished = false;
    };
    std::unique_ptr<Utf16Stage> m_utf16;
};

} // namespace kartiva
