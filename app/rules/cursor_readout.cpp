/*
 * Formats the three-line read-out of the cell under the cursor. CellCentre turns a column and row
 * into map X and Y from the extent in the documentation file. Each axis gets its own number of
 * decimals, worked out from its cell size. Numbers are printed with '.' as the decimal point and
 * then switched to the user's decimal symbol. Cell values are printed by their kind: no data, RGB,
 * or a number whose data type decides the format.
 */
#include "app/rules/cursor_readout.h"

#include "platform/number.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace kartiva {

namespace {

std::string WithDecimalSymbol(std::string text)
{
    for (char& c : text)
        if (c == '.')
            c = DecimalSeparator();
    return text;
}

// Enough decimals that the centres of two neighbouring cells read differently.
int DecimalsFor(double cellSize)
{
    const double size = std::fabs(cellSize);
    // A zero, NaN or infinite cell size gets no decimals; fabs lets a negative size count by its
    // magnitude.
    if (!(size > 0) || !std::isfinite(size))
        return 0;
    // Size 30: -log10 is -1.48, its ceiling is -1, and adding 1 gives 0 decimals; size 0.25: the
    // ceiling of 0.60 is 1, giving 2 decimals. The result is kept between 0 and 9.
    return std::clamp(int(std::ceil(-std::log10(size))) + 1, 0, 9);
}

std::string Fixed(double value, int decimals)
{
    char buffer[64];
    // %.*f rounds to the number of decimals asked for.
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return WithDecimalSymbol(buffer);
}

std::string ValueText(const CellValue& value)
{
    switch (value.kind) {
    case CellValue::Kind::NoData:
        return "sin datos";
    case CellValue::Kind::Rgb:
        return "rojo " + std::to_string(value.red) + ", verde " + std::to_string(value.green) + ", azul " +
               std::to_string(value.blue);
    case CellValue::Kind::Number:
        break;
    }
    char buffer[64];
    // A real cell is a Single: its shortest text is the one the file's writer meant.
    const auto result = value.type == DataType::Real
                            ? std::to_chars(buffer, buffer + sizeof buffer, float(value.number))
                            : std::to_chars(buffer, buffer + sizeof buffer, std::int64_t(value.number));
    return WithDecimalSymbol(std::string(buffer, result.ptr));
}

} // namespace

MapPoint CellCentre(const RSTinfo& info, std::int32_t column, std::int32_t row)
{
    // The 0.5 moves to the middle of the cell: with minX 500000 and cellWidth 50, column 0 gives X
    // 500025. Rows count downward from maxY.
    return {double(info.minX) + (double(column) + 0.5) * double(info.cellWidth),
            double(info.maxY) - (double(row) + 0.5) * double(info.cellHeight)};
}

std::string CursorReadoutText(const RSTinfo& info, std::int32_t column, std::int32_t row, const std::string& valueText)
{
    const MapPoint point = CellCentre(info, column, row);
    return "Columna " + std::to_string(column) + ", fila " + std::to_string(row) + "\n" +
           "X: " + Fixed(point.x, DecimalsFor(info.cellWidth)) + "  Y: " + Fixed(point.y, DecimalsFor(info.cellHeight)) +
           "\nValor: " + valueText;
}

std::string CursorReadoutText(const RSTinfo& info, std::int32_t column, std::int32_t row, const CellValue& value)
{
    return CursorReadoutText(info, column, row, ValueText(value));
}

} // namespace kartiva
