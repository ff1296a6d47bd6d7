#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kartiva {

// A file of 2-byte records, each a little-endian signed 16-bit integer, opened for reading only
// (so a read-only file opens like any other). The bytes are fetched in large blocks, so reading
// one record at a time costs no system call per record.
class RecordFile16 {
public:
    // Raises IoError ("File not found", ...) when the file cannot be opened.
    explicit RecordFile16(const std::string& path);
    ~RecordFile16();
    RecordFile16(const RecordFile16&) = delete;
    RecordFile16& operator=(const RecordFile16&) = delete;

    // Reads up to `count` whole records into `out` and returns how many it read: fewer than
    // asked only at the end of the file. A trailing odd byte is never a record. The caller
    // raises IoError(kReadBeyondEnd) where a record it needs is missing.
    std::size_t Read(std::int16_t* out, std::size_t count);

    // Reads one record; raises IoError 100 "Read beyond end of file" when fewer than 2 bytes
    // remain.
    std::int16_t ReadRecord();

    void Close();

private:
    // Moves an odd byte left over to the front of the buffer and reads more after it. Returns
    // false when the file has no more bytes.
    bool Fill();

    int m_fd = -1;
    std::unique_ptr<unsigned char[]> m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    bool m_atEnd = false;
};

} // namespace kartiva
