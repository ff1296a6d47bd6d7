#pragma once

#include "platform/buffered_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace kartiva {

// A file of 2-byte records, each a little-endian signed 16-bit integer, opened for reading only
// (so a read-only file opens like any other). The bytes are fetched in large blocks, so reading
// one record at a time costs no system call per record.
class RecordFile16 {
public:
    // Raises IoError ("File not found", ...) when the file cannot be opened.
    explicit RecordFile16(const std::string& path);

    // Reads up to `count` whole records into `out` and returns how many it read: fewer than
    // asked only at the end of the file. A trailing odd byte is never a record. The caller
    // raises IoError(kReadBeyondEnd) where a record it needs is missing.
    std::size_t Read(std::int16_t* out, std::size_t count);

    // Reads one record; raises IoError 100 "Read beyond end of file" when fewer than 2 bytes
    // remain.
    std::int16_t ReadRecord();

    void Close() { m_file.Close(); }

private:
    BufferedReader m_file;
};

} // namespace kartiva
