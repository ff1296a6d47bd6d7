#include "raster/working_state.h"

#include "platform/errors.h"
#include "support/outcome.h"

#include <gtest/gtest.h>

namespace kartiva {
namespace {

TEST(ImageFileName, CutsFourCharactersAndWritesThreeDigits)
{
    struct Case {
        const char* rdcName;
        unsigned n;
        const char* expected;
    };
    const Case cases[] = {
        {"C:\\maps\\dem.rdc", 0, "C:\\maps\\dem000.bmp"},
        {"C:\\maps\\dem.rdc", 7, "C:\\maps\\dem007.bmp"},
        {"C:\\maps\\dem.rdc", 42, "C:\\maps\\dem042.bmp"},
        {"C:\\maps\\dem.rdc", 255, "C:\\maps\\dem255.bmp"},
        {"C:\\maps\\dem.rdc", 256, "C:\\maps\\dem000.bmp"},
        {"/data/maps/dem.rdc", 1, "/data/maps/dem001.bmp"},
        {"C:\\maps\\raster", 1, "C:\\maps\\ra001.bmp"}, // no extension: four characters go anyway
        {"", 1, "001.bmp"},
        {"abcd", 3, "003.bmp"},
        {"abcde", 3, "a003.bmp"},
        {"maps/abcd", 1, "maps/001.bmp"}, // a name of exactly four characters is cut whole
        {"/abcd", 1, "/001.bmp"},
        {"a.r", 1, "001.bmp"},            // no folder part to cut into
    };
    for (const Case& c : cases) {
        WorkingState state;
        state.rdcName = c.rdcName;
        EXPECT_EQ(ImageFileName(state, c.n), c.expected) << c.rdcName << " " << c.n;
    }
}

TEST(ImageFileName, RefusesNamesThatWouldLeaveTheFolder)
{
    // Cutting four characters from a file name shorter than that reaches into its folder: the
    // images would be named beside the folder instead of in it.
    for (const char* rdcName : {"sub/a.r", "sub/abc", "maps/sub/", "/abc", "./a", "/data/maps/.rd"}) {
        WorkingState state;
        state.rdcName = rdcName;
        EXPECT_EQ(test::ErrorOf([&] { ImageFileName(state, 1); }),
                  std::string("El nombre del archivo IDRISI ") + rdcName +
                      " es demasiado corto: sus imágenes numeradas quedarían fuera de su carpeta")
            << rdcName;
    }
}

} // namespace
} // namespace kartiva
