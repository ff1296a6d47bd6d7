// Paths are taken byte for byte: blanks, bytes above 127 (UTF-8 or not) and leading dashes in
// folder and file names reach the files unchanged, through the whole road of a raster and an
// overlay, and come back unchanged in the messages that name them.

#include "overlay/overlay.h"
#include "raster/rdc_reader.h"
#include "raster/renderer.h"

#include "platform/bmp.h"
#include "platform/errors.h"
#include "support/outcome.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace kartiva {
namespace {

namespace fs = std::filesystem;

using test::TempDir;
using test::WriteFile;

TEST(Paths, OddNamesWorkThroughReadingRenderingAndOverlay)
{
    struct Case {
        const char* folder;
        const char* name; // documentation file; the data file and images take its stem
    };
    const Case cases[] = {
        {"mapas con espacios", "valle del río.rdc"},
        {"-r", "-dem.rdc"},
        {"--help", "--version.rdc"},
        {"\xC3\xB1" "and\xC3\xBA", "\xE2\x82\xAC.rdc"}, // UTF-8
#ifdef _WIN32
        // Windows names are UTF-16 (paths here are UTF-8) and end neither in a blank nor a dot.
        {" lead", " a b.rdc"},
        {"\xCE\xB1\xCE\xB2 \xE4\xB8\xAD", "\xF0\x9F\x97\xBA.rdc"}, // beyond any ANSI code page
        {"quote'$(x)`;&", "%PATH%;$HOME.rdc"},
#else
        {" lead and trail ", " a b .rdc"},
        {"latin1 \xE9t\xE9", "\xFF\xFE\x80.rdc"},     // bytes that are no UTF-8
        {"quote'\"$(x)`;|&*?", "<>;$HOME.rdc"},       // shell characters mean nothing here
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + "/" + c.name);
        TempDir dir;
        const std::string folder = dir.Path(c.folder);
        fs::create_directory(test::FsPath(folder));
        const std::string rdc = folder + "/" + c.name;
        WriteFile(rdc, "a\nb\ninteger\nbinary\n2\n2\ng\nh\ni\n0\n2\n0\n2\nn\no\n0\n3\n");
        WriteFile(DataFileName(rdc), std::string("\0\0\1\0\2\0\3\0", 8));
        const std::string stem = rdc.substr(0, rdc.size() - 4);

        WorkingState state;
        ReadRdcFile(state, rdc);
        EXPECT_EQ(state.rdcName, rdc);
        EXPECT_EQ(state.rasterInfo.columns, 2.0f);

        EXPECT_EQ(RenderRstFile(state, rdc, clWhite, clBlack), stem + "001.bmp");
        EXPECT_EQ(LoadBmpFile(stem + "001.bmp").Width(), 2);

        const std::string points = folder + "/-points " + c.name + ".txt";
        WriteFile(points, "X\tY\n0\t1\t\n");
        EXPECT_EQ(OverlayPoints(state, points, "Puntos", 1, clRed), stem + "002.bmp");
        EXPECT_EQ(LoadBmpFile(stem + "002.bmp").PixelRgb(0, 1), std::uint32_t(clRed));

        // A failure names the path exactly as given.
        state.imageNo = 9;
        try {
            OverlayPoints(state, points, "Puntos", 1, clRed);
            ADD_FAILURE() << "image 009 does not exist";
        } catch (const KartivaError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot open file " + stem + "009.bmp");
        }
        // Nothing was made anywhere but beside the documentation file.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.Root()), fs::directory_iterator()), 1);
    }
}

TEST(Paths, DocumentationNameTooShortForImageNamesIsRefused)
{
    // "sub/a.r" less four characters is "sub": its images would be sub001.bmp and on beside the
    // folder, over whatever files of those names lie there.
    TempDir dir;
    fs::create_directory(dir.Path("sub"));
    const std::string rdc = dir.Path("sub/a.r");
    WriteFile(rdc, "a\nb\nc\nd\n2\n2\ng\nh\ni\n0\n2\n0\n2\nn\no\n0\n3\n");
    WriteFile(DataFileName(rdc), std::string("\0\0\1\0\2\0\3\0", 8));
    WriteFile(dir.Path("sub001.bmp"), "somebody else's file");
    WriteFile(dir.Path("points.txt"), "X\tY\n0\t1\t\n");
    const auto listing = [&] {
        std::string names;
        for (const auto& entry : fs::recursive_directory_iterator(dir.Root()))
            names += entry.path().lexically_relative(dir.Root()).string() + ",";
        return names;
    };
    const std::string before = listing();
    const std::string refused = "El nombre del archivo IDRISI " + rdc +
                                " es demasiado corto: sus imágenes numeradas quedarían fuera de su carpeta";

    WorkingState state;
    ReadRdcFile(state, rdc);
    state.imageNo = 9;
    EXPECT_EQ(test::ErrorOf([&] { RenderRstFile(state, rdc, clWhite, clBlack); }), refused);
    EXPECT_EQ(state.imageNo, 9);
    state.imageNo = 0;
    EXPECT_EQ(test::ErrorOf([&] { OverlayPoints(state, dir.Path("points.txt"), "Puntos", 1, clRed); }), refused);
    EXPECT_EQ(state.imageNo, 0);
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(TempDir::Read(dir.Path("sub001.bmp")), "somebody else's file");
}

} // namespace
} // namespace kartiva
