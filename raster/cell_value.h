#pragma once

#include "raster/raster_format.h"
#include "raster/working_state.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kartiva {

class AsciiCells;
class BufferedReader;

// The value of one cell of a data file, as a cursor read-out shows it.
struct CellValue {
    enum class Kind {
        Number, // an integer, byte or real cell: `number`
        Rgb,    // an rgb24 cell: `red`, `green`, `blue`
        NoData, // a cell equal to a defined flag value, or a NaN cell of a real raster
    };
    Kind kind = Kind::Number;
    double number = 0;
    DataType type = DataType::Integer;
    std::uint8_t red = 0, green = 0, blue = 0;
};

// Reads single cells of the data file beside a documentation file, as the renderer places them:
// the rows of RSTinfo::columns cells one after another from the top row. A binary file is read
// at the one cell's place, so a cell of a 32000 x 32000 raster costs one small read. An ascii
// file has no places to seek to: it is read forward from the cell read last, and from its start
// again for a cell before that one.
class CellReader {
public:
    // Opens the data file; raises IoError naming it when it cannot, and refuses a type that
    // cannot be painted as the renderer does.
    CellReader(const RSTinfo& info, const std::string& rdcPath);
    ~CellReader();
    CellReader(const CellReader&) = delete;
    CellReader& operator=(const CellReader&) = delete;

    std::int32_t Columns() const { return m_columns; }
    std::int32_t Rows() const { return m_rows; }

    // The cell at (column, row), both from 0 and inside the raster. A data file too short to
    // hold it raises "Read beyond end of file" naming the file.
    CellValue Read(std::int32_t column, std::int32_t row);

private:
    CellValue Decode(const std::uint8_t* bytes) const;

    std::string m_dataPath;
    RasterFormat m_format;
    std::int32_t m_columns = 0;
    std::int32_t m_rows = 0;
    std::optional<float> m_flag;
    std::unique_ptr<BufferedReader> m_binary;
    std::unique_ptr<AsciiCells> m_ascii;
    std::uint64_t m_asciiNext = 0; // index of the next cell the ascii reader gives
};

} // namespace kartiva
