/*
 * Checks CellReader, which is built from the raster info and documentation path that ReadRdcFile
 * leaves in a WorkingState and reads single cells by column and row. Each read returns a CellValue
 * tagged Number, NoData or Rgb. The cases run against GDAL-written sample rasters in real, byte,
 * RGB and ascii form. Other cases use copies in a temporary folder that change the flag definition
 * or cut the data file short.
 */
#include "raster/cell_value.h"

#include "platform/errors.h"
#include "platform/message.h"
#include "raster/rdc_reader.h"
#include "support/build_paths.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace kartiva {
namespace {

using test::TempDir;

// Folder of the GDAL-written samples; a documentation file and its data file share a base name
// there.
const std::string kData = test::TestDataPath("gdal/");

// A fresh state for each read, so nothing from an earlier file carries over; ReadRdcFile throws on
// a bad file.
WorkingState Read(const std::string& rdc)
{
    WorkingState state;
    ReadRdcFile(state, rdc);
    return state;
}

// The GDAL-written real raster holds a NaN at (0, 1) and the flag -9999 at (1, 1), its flag
// definition "missing data".
TEST(CellReader, ReadsRealCellsAndTellsFlagAndNaNCellsApart)
{
    const WorkingState state = Read(kData + "real_4x3.rdc");
    CellReader reader(state.rasterInfo, state.rdcName);
    EXPECT_EQ(reader.Columns(), 4);
    EXPECT_EQ(reader.Rows(), 3);
    struct Case {
        int column, row;
        CellValue::Kind kind;
        double number;
    };
    // Column, row, expected kind and number; the number is only checked for Number cells, since a
    // NoData cell carries none.
    const Case cases[] = {
        {0, 0, CellValue::Kind::Number, 0},    {1, 0, CellValue::Kind::Number, 0.5},
        {2, 0, CellValue::Kind::Number, -1.5}, {0, 1, CellValue::Kind::NoData, 0},
        {1, 1, CellValue::Kind::NoData, 0},    {2, 1, CellValue::Kind::Number, 2.25},
        {3, 1, CellValue::Kind::Number, 1000}, {3, 2, CellValue::Kind::Number, 10},
    };
    for (const Case& c : cases) {
        const CellValue value = reader.Read(c.column, c.row);
        EXPECT_EQ(value.kind, c.kind) << c.column << "," << c.row;
        if (c.kind == CellValue::Kind::Number) {
            EXPECT_EQ(value.number, c.number) << c.column << "," << c.row;
        }
    }
}

TEST(CellReader, AFlagWithoutDefinitionIsAValue)
{
    TempDir dir;
    std::filesystem::copy_file(kData + "real_4x3.rst", dir.Path("r.rst"));
    std::ifstream in(kData + "real_4x3.rdc");
    std::ofstream out(dir.Path("r.rdc"));
    for (std::string line; std::getline(in, line);)
        out << (line.rfind("flag def'n", 0) == 0 ? "flag def'n  : none" : line) << "\n";
    out.close();
    const WorkingState state = Read(dir.Path("r.rdc"));
    CellReader reader(state.rasterInfo, state.rdcName);
    EXPECT_EQ(reader.Read(1, 1).kind, CellValue::Kind::Number);
    EXPECT_EQ(reader.Read(1, 1).number, -9999);
    EXPECT_EQ(reader.Read(0, 1).kind, CellValue::Kind::NoData);  // NaN stays without data
}

TEST(CellReader, ReadsByteAndRgbCells)
{
    const WorkingState bytes = Read(kData + "byte_4x3.rdc");
    CellReader byteReader(bytes.rasterInfo, bytes.rdcName);
    EXPECT_EQ(byteReader.Read(2, 1).number, 120);  // cell 6 holds 20 * 6
    EXPECT_EQ(byteReader.Read(3, 2).number, 255);

    const WorkingState rgb = Read(kData + "rgb24_4x3.rdc");
    CellReader rgbReader(rgb.rasterInfo, rgb.rdcName);
    // Cell 5: red 100, green 150, blue 185 (37 * 5).
    const CellValue value = rgbReader.Read(1, 1);
    EXPECT_EQ(value.kind, CellValue::Kind::Rgb);
    EXPECT_EQ(int(value.red), 100);
    EXPECT_EQ(int(value.green), 150);
    EXPECT_EQ(int(value.blue), 185);
}

// The ascii file holds the binary file's values: every cell reads the same, in any order.
TEST(CellReader, AsciiCellsReadAsTheirBinaryTwinInAnyOrder)
{
    const WorkingState binary = Read(kData + "utm_7x5.rdc");
    const WorkingState ascii = Read(kData + "ascii_7x5.rdc");
    CellReader binaryReader(binary.rasterInfo, binary.rdcName);
    CellReader asciiReader(ascii.rasterInfo, ascii.rdcName);
    // Reads jump backwards and repeat {5, 1}, so a cell's value cannot depend on the position left
    // by the previous read.
    const int order[][2] = {{3, 2}, {6, 4}, {0, 0}, {5, 1}, {5, 1}, {2, 3}, {0, 4}};
    for (const auto& [column, row] : order)
        EXPECT_EQ(asciiReader.Read(column, row).number, binaryReader.Read(column, row).number) << column << "," << row;
}

TEST(CellReader, ACellBeyondTheDataFilesEndIsAnError)
{
    TempDir dir;
    std::filesystem::copy_file(kData + "byte_4x3.rdc", dir.Path("b.rdc"));
    // Seven bytes with value 1 stand in for the 12-byte data file of a 4 x 3 byte raster.
    std::ofstream(dir.Path("b.rst"), std::ios::binary) << std::string(7, '\x01');
    const WorkingState state = Read(dir.Path("b.rdc"));
    CellReader reader(state.rasterInfo, state.rdcName);
    // Cell (2, 1) is index 1 * 4 + 2 = 6, the last of the seven bytes; (3, 1) is index 7, one past
    // the end.
    EXPECT_EQ(reader.Read(2, 1).number, 1);
    try {
        reader.Read(3, 1);
        FAIL() << "no error";
    } catch (const IoError& e) {
        EXPECT_EQ(e.Code(), IoError::kReadBeyondEnd);
        // The error line names the data file, not the documentation file the reader was built
        // from.
        EXPECT_NE(ErrorLineText(e).find(dir.Path("b.rst")), std::string::npos);
    }
}

} // namespace
} // namespace kartiva
