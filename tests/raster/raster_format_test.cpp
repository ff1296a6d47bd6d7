/*
 * Checks that data and file type names from a documentation file map to the supported enums, and
 * that RasterFormatOf refuses unsupported names with an error located at the given documentation
 * path. Names ignore case and blanks or tabs at the ends. An empty name falls back to integer or
 * binary, and a blank inside a name makes it unknown.
 */
#include "raster/raster_format.h"

#include "platform/errors.h"
#include "support/outcome.h"

#include <gtest/gtest.h>

namespace kartiva {
namespace {

TEST(RasterFormat, TypesAreNamedWithoutRegardToCaseAndBlanksAtTheEnds)
{
    struct Case {
        const char* text;
        std::optional<DataType> type;
    };
    // "rgb8", "bytes" and "float" are near names and are refused, as is "int eger" with its inner
    // blank.
    const Case cases[] = {
        {"integer", DataType::Integer}, {"INTEGER ", DataType::Integer}, {"", DataType::Integer},
        {"byte", DataType::Byte},       {"\tByte\t", DataType::Byte},     {"real", DataType::Real},
        {"Real  ", DataType::Real},     {"rgb24", DataType::Rgb24},      {"RGB24", DataType::Rgb24},
        {"rgb8", std::nullopt},         {"int eger", std::nullopt},      {"bytes", std::nullopt},
        {"float", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DataTypeFromText(c.text), c.type) << "'" << c.text << "'";

    EXPECT_EQ(FileTypeFromText("binary"), FileType::Binary);
    EXPECT_EQ(FileTypeFromText(""), FileType::Binary);
    EXPECT_EQ(FileTypeFromText(" ASCII "), FileType::Ascii);
    EXPECT_EQ(FileTypeFromText("packed binary"), std::nullopt);
}

TEST(RasterFormat, RefusalNamesTheTypeAndTheFile)
{
    struct Case {
        const char* dataType;
        const char* fileType;
        const char* error;
    };
    // An unsupported data type is reported before the file type is looked at; real with ascii is
    // accepted.
    const Case cases[] = {
        {"rgb8", "binary", "/maps/dem.rdc: Tipo de datos no admitido: 'rgb8'"},
        {"complex ", "binary", "/maps/dem.rdc: Tipo de datos no admitido: 'complex'"},
        {"integer", "packed binary", "/maps/dem.rdc: Tipo de archivo no admitido: 'packed binary'"},
        {"real", "ascii", "(no error)"},
    };
    for (const Case& c : cases) {
        RSTinfo info;
        info.dataType = c.dataType;
        info.fileType = c.fileType;
        // The refused name is quoted after trimming, so "complex " shows as 'complex'; "(no
        // error)" is what LocatedErrorOf gives when nothing is thrown.
        EXPECT_EQ(test::LocatedErrorOf([&] { RasterFormatOf(info, "/maps/dem.rdc"); }), c.error) << c.dataType;
    }
}

} // namespace
} // namespace kartiva
