#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kartiva {

// A file of 2-byte records, each a little-endian signed 16-bit integer, opened for reading only
// (so a read-only file opens like any other).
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

    void Close();

private:
    int m_fd = -1;
    bool m_atEnd = false;
    unsigned char m_carry = 0; // an odd byte left over from the previous read
    bool m_hasCarry = false;
};

} // namespace kartiva
