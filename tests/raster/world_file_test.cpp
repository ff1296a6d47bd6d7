/*
 * Checks that WorldFileText turns a raster's exact extent texts into the six lines of a world
 * file: the cell width, two zero rotation terms, the negated cell height, then the centre of the
 * top-left cell. Rasters with no usable place on the map must give no text at all.
 */
#include "raster/world_file.h"

#include "support/map_extents.h"

#include <gtest/gtest.h>


namespace kartiva {
namespace {


// A raster whose documentation file gives these texts, and Singles that would place it elsewhere.
RSTinfo Raster(const char* minX, const char* maxX, const char* minY, const char* maxY, const char* columns,
               const char* rows)
{
    RSTinfo info;
    // With these fields the top-left centre would be -5.5, -8.5 and the cell size 3, values that
    // no expected text below contains, so a result built from them fails.
    info.minX = info.maxY = -7;
    info.cellWidth = info.cellHeight = 3;
    test::SetExactExtents(info, minX, maxX, minY, maxY, columns, rows);
    return info;
}

TEST(WorldFile, SixLinesPlaceTheCentreOfTheTopLeftCellAsTheTextsSay)
{
    // For whole metres, 70 m over 7 columns and 50 m over 5 rows give 10 and -10, and the centre
    // is 500000 + 5 and 4100050 - 5.
    const struct {
        const char* name;
        RSTinfo info;
        const char* text;
    } kCases[] = {
        {"whole metres", Raster("500000", "500070", "4100000", "4100050", "7", "5"),
         "10\n0\n0\n-10\n500005\n4100045\n"},
        {"negative and fractional", Raster("-1.5", "-1", "1.75", "2", "1", "1"), "0.5\n0\n0\n-0.25\n-1.25\n1.875\n"},
        // Beyond the seven digits of a Single: as Singles the top edge is 7465433 and the cell
        // height 0.2667.
        {"drone, UTM 23S", Raster("333333.25", "333343.25", "7465425.25", "7465432.75", "40", "30"),
         "0.25\n0\n0\n-0.25\n333333.375\n7465432.625\n"},
        {"fractional origin, as GDAL writes it", Raster("583960.1230000", "583962.2230000", "4523999.2770000",
                                                        "4524000.7770000", "7", "5"),
         "0.3\n0\n0\n-0.3\n583960.273\n4524000.627\n"},
        {"latlong, 0.0001 degrees", Raster("-47.1234000", "-47.1225000", "-15.7661000", "-15.7654000", "9", "7"),
         "0.0001\n0\n0\n-0.0001\n-47.12335\n-15.76545\n"},
        // Not a finite decimal: the nearest double, printed so that it reads back as itself.
        {"thirds", Raster("0", "1", "0", "2", "3", "3"),
         "0.3333333333333333\n0\n0\n-0.6666666666666666\n0.16666666666666666\n1.6666666666666667\n"},
        {"either decimal symbol", Raster("0,5", "1.5", "0", "1", "2", "2"), "0.5\n0\n0\n-0.5\n0.75\n0.75\n"},
    };
    // The case name labels any mismatch, since all cases share one test.
    for (const auto& c : kCases)
        EXPECT_EQ(WorldFileText(c.info), c.text) << c.name;
}

TEST(WorldFile, NoneForARasterWithoutAPlaceOnTheMap)
{
    // Each case has a zero or reversed extent, a count that is not positive, or a cell size too
    // small or too large for a double.
    const struct {
        const char* name;
        RSTinfo info;
    } kCases[] = {
        {"no documentation file read", RSTinfo()},
        {"no width", Raster("5", "5", "0", "1", "1", "1")},
        {"no height", Raster("0", "1", "5", "5", "1", "1")},
        {"west edge east of the east edge", Raster("10", "0", "0", "1", "1", "1")},
        {"no columns", Raster("0", "1", "0", "1", "0", "1")},
        {"negative rows", Raster("0", "1", "0", "1", "1", "-1")},
        {"cells too small for a double", Raster("0", "1e-4000", "0", "1", "1", "1")},
        {"cells too large for a double", Raster("0", "1e4000", "0", "1", "1", "1")},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(WorldFileText(c.info), std::nullopt) << c.name;
}

} // namespace
} // namespace kartiva
