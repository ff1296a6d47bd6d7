#pragma once

#include "platform/extended.h"
#include "platform/text_file.h"
#include "raster/raster_format.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace kartiva {

// The cells of an ascii data file: numbers as text, one per line or several to a line separated
// by blanks or tabs, each read by the one number grammar (either decimal symbol). They are
// handed out as the bytes that a binary data file of the same type holds, so that the two are
// painted alike: an integer or byte value is rounded to the nearest integer (ties to even) and
// held to the type's range, a real value is stored as a Single, and an rgb24 cell takes three
// numbers, blue, green and red, in the order of its bytes.
class AsciiCells {
public:
    // Opens the file; raises IoError ("File not found", ...) naming it when it cannot.
    AsciiCells(const std::string& path, DataType type);

    // Reads up to `count` cells into `out` (count * CellBytes(type) bytes) and returns how many
    // it read: fewer only at the end of the file. A text that is not a number raises the
    // conversion error, naming the file and the line.
    std::size_t Read(std::uint8_t* out, std::size_t count);

    void Close() { m_file.Close(); }

private:
    // The next number's text, across line ends; false at the end of the file.
    bool NextText(std::string& text);
    void Store(Extended value, std::uint8_t* out) const;

    TextFile m_file;
    std::string m_path;
    DataType m_type;
    std::string m_line;
    std::size_t m_pos = 0;
    std::uint64_t m_lineNo = 0;
};

} // namespace kartiva
