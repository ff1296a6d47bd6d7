#pragma once

#include "raster/cell_value.h"
#include "raster/working_state.h"

#include <cstdint>
#include <string>

namespace kartiva {

// Where the centre of cell (column, row) lies on the map, from the documentation file's extent:
// columns run east from min. X, rows south from max. Y.
struct MapPoint {
    double x = 0;
    double y = 0;
};
MapPoint CellCentre(const RSTinfo& info, std::int32_t column, std::int32_t row);

// The read-out of the cell under the cursor, three lines in the window's Spanish:
//   Columna 2, fila 1
//   X: 500025  Y: 4100015
//   Valor: 2,25        (or "Valor: sin datos", or "Valor: rojo 12, verde 34, azul 56")
// Numbers take the user's decimal symbol; map coordinates show as many decimals as tell one
// cell from the next.
std::string CursorReadoutText(const RSTinfo& info, std::int32_t column, std::int32_t row, const CellValue& value);
// The same with the value's place taken by another text (why the value cannot be read).
std::string CursorReadoutText(const RSTinfo& info, std::int32_t column, std::int32_t row, const std::string& valueText);

} // namespace kartiva
