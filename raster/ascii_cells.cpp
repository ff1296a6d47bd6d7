/*
 * Reads number texts separated by blanks or tabs from a text file and writes each as the bytes of
 * its data type. Read pulls tokens through NextText, which refills the line buffer and bumps the
 * line count only when the current line is used up. Store then rounds, clamps or narrows each
 * parsed value.
 */
#include "raster/ascii_cells.h"

#include "platform/errors.h"
#include "platform/float_rules.h"
#include "platform/number.h"

#include <algorithm>
#include <cstring>

namespace kartiva {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

template <class Int>
Int HeldInRange(Extended value, std::int64_t low, std::int64_t high)
{
    // The value is rounded first, then clamped. For example, 300.4 as a byte becomes 300, then
    // 255; -40000 as an integer becomes -32768.
    return static_cast<Int>(std::clamp<std::int64_t>(RoundToInt64(value), low, high));
}

} // namespace

AsciiCells::AsciiCells(const std::string& path, DataType type) : m_file(path), m_path(path), m_type(type) {}

bool AsciiCells::NextText(std::string& text)
{
    for (;;) {
        while (m_pos < m_line.size() && IsBlank(m_line[m_pos]))
            ++m_pos;
        if (m_pos < m_line.size()) {
            const std::size_t start = m_pos;
            while (m_pos < m_line.size() && !IsBlank(m_line[m_pos]))
                ++m_pos;
            text.assign(m_line, start, m_pos - start);
            return true;
        }
        if (m_file.Eof())
            return false;
        InFile(m_path, [&] { m_file.ReadLine(m_line); });
        m_pos = 0;
        // This counts lines read so far, so it is the line the current token came from when a
        // conversion error names it.
        ++m_lineNo;
    }
}

void AsciiCells::Store(Extended value, std::uint8_t* out) const
{
    switch (m_type) {
    case DataType::Integer: {
        const auto v = HeldInRange<std::int16_t>(value, -32768, 32767);
        std::memcpy(out, &v, 2);
        break;
    }
    case DataType::Byte:
    case DataType::Rgb24: *out = HeldInRange<std::uint8_t>(value, 0, 255); break;
    case DataType::Real: {
        const float v = ToSingle(value);
        std::memcpy(out, &v, 4);
        break;
    }
    }
}

std::size_t AsciiCells::Read(std::uint8_t* out, std::size_t count)
{
    // Each number of an rgb24 cell is one of its three bytes.
    const std::size_t numbers = m_type == DataType::Rgb24 ? 3 : 1;
    const std::size_t bytesPerNumber = CellBytes(m_type) / numbers;
    std::string text;
    for (std::size_t cell = 0; cell < count; ++cell) {
        for (std::size_t k = 0; k < numbers; ++k) {
            // A cell cut short by end of file is not counted. For example, an rgb24 file holding 7
            // numbers, read with count 3, fills cells 0 and 1, writes one byte of cell 2, and
            // returns 2.
            if (!NextText(text))
                return cell;
            InFile(m_path, m_lineNo, [&] { Store(StrToFloat(text), out + (cell * numbers + k) * bytesPerNumber); });
        }
    }
    return count;
}

} // namespace kartiva
