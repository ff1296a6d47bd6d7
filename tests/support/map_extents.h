#pragma once

#include "platform/number.h"
#include "raster/working_state.h"

namespace kartiva::test {

// Sets the exact extents and counts of `info` as documentation lines with these texts do; its
// Singles stay as they are.
inline void SetExactExtents(RSTinfo& info, const char* minX, const char* maxX, const char* minY, const char* maxY,
                            const char* columns, const char* rows)
{
    info.exactMinX = ExactDecimalOf(minX);
    info.exactMaxX = ExactDecimalOf(maxX);
    info.exactMinY = ExactDecimalOf(minY);
    info.exactMaxY = ExactDecimalOf(maxY);
    info.exactColumns = ExactDecimalOf(columns);
    info.exactRows = ExactDecimalOf(rows);
}

} // namespace kartiva::test
