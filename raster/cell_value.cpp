/*
 * Reads single cells of a raster's data file at a column and row and turns them into CellValue.
 * The constructor picks a reader by file type. A binary file is read at the cell's byte offset. An
 * ascii file is read forward through AsciiCells, with m_asciiNext counting the cells it has given,
 * and is reopened for an earlier cell. Decode turns a cell's little-endian bytes into a number or
 * an rgb triple, and marks NaN reals and cells equal to the flag as NoData.
 */
#include "raster/cell_value.h"

#include "platform/buffered_reader.h"
#include "platform/errors.h"
#include "platform/float_rules.h"
#include "raster/ascii_cells.h"
#include "raster/renderer.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace kartiva {

namespace {

// A cell is a few bytes: a small buffer keeps the open cheap.
constexpr std::size_t kCellReaderBuffer = 4096;
// Cells passed over at a time while an ascii file is read forward.
constexpr std::size_t kAsciiSkipCells = 4096;

// The renderer keeps only the low 16 bits of the rounded counts.
std::int32_t CountOf(float value) { return std::int32_t(std::uint16_t(RoundToInt64(value))); }

} // namespace

CellReader::CellReader(const RSTinfo& info, const std::string& rdcPath)
    : m_dataPath(DataFileName(rdcPath)), m_format(RasterFormatOf(info, rdcPath)),
      m_columns(CountOf(info.columns)), m_rows(CountOf(info.rows))
{
    // An rgb24 cell has no single number to compare with the flag, so no flag is kept for it.
    if (FlagDefined(info) && m_format.dataType != DataType::Rgb24)
        m_flag = info.flagValue;
    if (m_format.fileType == FileType::Binary)
        m_binary = std::make_unique<BufferedReader>(m_dataPath, kCellReaderBuffer, ReadErrors::Io);
    else
        m_ascii = std::make_unique<AsciiCells>(m_dataPath, m_format.dataType);
}

CellReader::~CellReader() = default;

CellValue CellReader::Read(std::int32_t column, std::int32_t row)
{
    // The index is 64-bit because 65535 columns by 65534 rows is already past the int32 range.
    const std::uint64_t index = std::uint64_t(row) * std::uint64_t(m_columns) + std::uint64_t(column);
    const std::size_t cellBytes = CellBytes(m_format.dataType);
    std::uint8_t bytes[4] = {};
    if (m_binary) {
        if (m_binary->ReadAt(bytes, cellBytes, index * cellBytes) < cellBytes)
            throw IoError(IoError::kReadBeyondEnd, m_dataPath);
        return Decode(bytes);
    }
    // A cell before the reader's position can only be reached by reopening the file and reading
    // from its start.
    if (index < m_asciiNext) {
        m_ascii = std::make_unique<AsciiCells>(m_dataPath, m_format.dataType);
        m_asciiNext = 0;
    }
    std::vector<std::uint8_t> skipped(kAsciiSkipCells * cellBytes);
    // The cells before the wanted one are read and discarded in chunks of at most 4096: from 0 to
    // index 10000 that is 4096, 4096 and 1808.
    while (m_asciiNext < index) {
        const std::size_t want = std::size_t(std::min<std::uint64_t>(kAsciiSkipCells, index - m_asciiNext));
        const std::size_t got = m_ascii->Read(skipped.data(), want);
        m_asciiNext += got;
        if (got < want)
            throw IoError(IoError::kReadBeyondEnd, m_dataPath);
    }
    if (m_ascii->Read(bytes, 1) < 1)
        throw IoError(IoError::kReadBeyondEnd, m_dataPath);
    ++m_asciiNext;
    return Decode(bytes);
}

CellValue CellReader::Decode(const std::uint8_t* bytes) const
{
    CellValue value;
    value.type = m_format.dataType;
    switch (m_format.dataType) {
    case DataType::Integer:
        // The two bytes are a little-endian signed 16-bit value, so FF FF gives -1.
        value.number = std::int16_t(std::uint16_t(bytes[0] | bytes[1] << 8));
        break;
    case DataType::Byte:
        value.number = bytes[0];
        break;
    case DataType::Real: {
        const std::uint32_t bits = std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 |
                                   std::uint32_t(bytes[2]) << 16 | std::uint32_t(bytes[3]) << 24;
        float single;
        std::memcpy(&single, &bits, sizeof single);
        // The NaN is still stored in number; only kind marks it as no data.
        if (std::isnan(single))
            value.kind = CellValue::Kind::NoData;
        value.number = single;
        break;
    }
    case DataType::Rgb24:
        // Stored as blue, green, red.
        value.kind = CellValue::Kind::Rgb;
        value.blue = bytes[0];
        value.green = bytes[1];
        value.red = bytes[2];
        // Returns before the flag test, which applies to number cells only.
        return value;
    }
    // The renderer compares a cell with the flag as a Single.
    if (m_flag && value.kind == CellValue::Kind::Number && float(value.number) == *m_flag)
        value.kind = CellValue::Kind::NoData;
    return value;
}

} // namespace kartiva
