#pragma once

#include "raster/working_state.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kartiva {

// How the cells of a data file are stored, after line 3 of the documentation file.
enum class DataType {
    Integer, // 2-byte signed, little-endian
    Byte,    // 1-byte unsigned
    Real,    // 4-byte IEEE 754 float, little-endian
    Rgb24,   // 3 bytes: blue, green, red
};

// How the data file holds its values, after line 4.
enum class FileType {
    Binary, // the cells' bytes one after another, no header
    Ascii,  // one number per cell as text, separated by line ends or blanks
};

struct RasterFormat {
    DataType dataType = DataType::Integer;
    FileType fileType = FileType::Binary;
};

// The data type a documentation text names, compared without regard to case and to blanks and
// tabs at its ends; nothing for a type that Kartiva cannot paint (rgb8, or any other word).
// An empty text is an integer raster, as documentation files without the line always were.
std::optional<DataType> DataTypeFromText(std::string_view text);

// The file type a documentation text names, by the same comparison; an empty text is binary.
std::optional<FileType> FileTypeFromText(std::string_view text);

// Bytes of one cell of a binary data file.
std::size_t CellBytes(DataType type);

// The format that `info` describes. A type Kartiva cannot paint is refused with a message that
// names the type and the documentation file `rdcPath`, before anything is read or written.
RasterFormat RasterFormatOf(const RSTinfo& info, const std::string& rdcPath);

// Whether the flag value of `info` marks cells without data: only where the documentation file
// says what it stands for (line 23 neither empty nor "none", whatever its case and blanks).
bool FlagDefined(const RSTinfo& info);

} // namespace kartiva
