/*
 * Checks how numbered images of a raster are named and how their sidecars, a world file and an
 * .aux.xml coordinate description, are written, kept or removed. Images go through SafeFileWriter
 * and Sidecars(state).Commit, or through WriteNextFreeImage, which takes a writer for the open
 * file descriptor, picks an unused number and stores it in state.imageNo. Which sidecars appear
 * depends on writeWorldFiles, the reference system and the exact extents. A new image written
 * without a sidecar also removes a stale one of its name. Aux files are only expected when PROJ is
 * installed, which WithoutAuxFilesUnlessProj folds into each expected listing.
 */
#include "raster/numbered_image.h"

#include "platform/safe_file.h"
#include "raster/world_file.h"
#include "support/coordinate_systems.h"
#include "support/map_extents.h"
#include "support/outcome.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kartiva {
namespace {

namespace fs = std::filesystem;

using test::Join;
using test::Names;
using test::TempDir;

// A raster of 10 x 4 cells from (100, 200) to (200, 220), in the system `refSystem`.
WorkingState State(const TempDir& dir, const std::string& refSystem)
{
    // The cell sizes agree with the extents: (200 - 100) / 10 columns = 10 and (220 - 200) / 4
    // rows = 5; the exact extents are set as text as well as the floats.
    WorkingState state;
    state.rdcName = dir.Path("dem.rdc");
    state.rasterInfo.minX = 100;
    state.rasterInfo.maxY = 220;
    state.rasterInfo.cellWidth = 10;
    state.rasterInfo.cellHeight = 5;
    test::SetExactExtents(state.rasterInfo, "100", "200", "200", "220", "10", "4");
    state.rasterInfo.refSystem = refSystem;
    return state;
}

// Commits an image of the bytes `image` as numbered image n, replacing one of that name.
void Render(WorkingState& state, unsigned n, const std::string& image)
{
    // Replace lets a render overwrite an image already under that number.
    SafeFileWriter file(ImageFileName(state, n), SafeFileWriter::Commit::Replace);
    file.WriteAt(image.data(), image.size(), 0);
    // Sidecars are committed with the image file, after its bytes are written.
    Sidecars(state).Commit(file, n);
}

TEST(NumberedImage, SidecarsGoBesideTheImageUnlessTurnedOffOrWithoutAPlace)
{
    TempDir dir;
    WorkingState state = State(dir, "utm-23s");
    EXPECT_EQ(WorldFileName(state, 7), dir.Path("dem007.bpw"));
    EXPECT_EQ(AuxFileName(state, 7), dir.Path("dem007.bmp.aux.xml"));

    // A stale world file under the image's name must be overwritten, not kept.
    dir.Write("dem001.bpw", "stale");
    Render(state, 1, "image");
    // Cell width 10, no rotation, height -5, then the top-left cell's centre: 100 + 10 / 2 = 105
    // and 220 - 5 / 2 = 217.5.
    EXPECT_EQ(TempDir::Read(dir.Path("dem001.bpw")), "10\n0\n0\n-5\n105\n217.5\n");
    if (test::ProjInstalled()) {
        const std::string aux = TempDir::Read(dir.Path("dem001.bmp.aux.xml"));
        // The aux file wraps the coordinate system's description in a PAMDataset element.
        EXPECT_EQ(aux.rfind("<PAMDataset>\n  <SRS dataAxisToSRSAxisMapping=\"1,2\">PROJCS[\"WGS 84 / UTM zone 23S\"", 0), 0u)
            << aux;
        EXPECT_NE(aux.find("AUTHORITY[\"EPSG\",\"32723\"]]</SRS>\n</PAMDataset>\n"), std::string::npos) << aux;
    }

    // Image 2 gets no world file while writeWorldFiles is off; the flag is turned back on for
    // image 3.
    state.writeWorldFiles = false;
    Render(state, 2, "image");
    state.writeWorldFiles = true;
    // With zero exact rows the image has no place, so image 3 is written bare.
    state.rasterInfo.exactRows = ExactDecimalOf("0");
    Render(state, 3, "image");
    EXPECT_EQ(Join(Names(dir.Root())), test::WithoutAuxFilesUnlessProj("dem001.bmp,dem001.bmp.aux.xml,dem001.bpw,dem002.bmp,dem003.bmp"));
}

TEST(NumberedImage, ANewImageWithoutSidecarsTakesAwayThoseOfTheImageBefore)
{
    // A render with --no-world-file after one with, an overlay under a number whose image was
    // deleted but not its sidecars, a raster with no coordinate system after one with: what
    // stays would place or describe the new image as the old one.
    struct Case {
        const char* what;
        bool overlay;
        bool worldFiles;
        const char* refSystem;
        const char* expected;
    };
    const Case cases[] = {
        {"render without world file", false, false, "utm-23s", "dem.rdc,dem001.bmp,dem002.bmp.aux.xml,dem002.bpw"},
        {"render in a plane", false, true, "plane", "dem.rdc,dem001.bmp,dem001.bpw,dem002.bmp.aux.xml,dem002.bpw"},
        {"overlay without world file", true, false, "latlong", "dem.rdc,dem001.bmp,dem001.bmp.aux.xml,dem001.bpw,dem002.bmp"},
        {"overlay in a plane", true, true, "plane",
         "dem.rdc,dem001.bmp,dem001.bmp.aux.xml,dem001.bpw,dem002.bmp,dem002.bpw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.Write("dem.rdc", "");
        WorkingState state = State(dir, "utm-23s");
        // Both images start with full sidecars; removing dem002.bmp leaves number 2 with sidecars
        // but no image.
        Render(state, 1, "first");
        Render(state, 2, "second");
        fs::remove(dir.Path("dem002.bmp"));
        state.writeWorldFiles = c.worldFiles;
        state.rasterInfo.refSystem = c.refSystem;
        // With imageNo 1 taken, the overlay is expected to land on the free number 2 and clear the
        // sidecars left there.
        state.imageNo = 1;
        if (c.overlay) {
            EXPECT_EQ(WriteNextFreeImage(state, [](int fd) { WriteAllAt(fd, "third", 5, 0); }), dir.Path("dem002.bmp"));
            EXPECT_EQ(state.imageNo, 2);
        } else {
            Render(state, 1, "third");
        }
        EXPECT_EQ(Join(Names(dir.Root())), test::WithoutAuxFilesUnlessProj(c.expected));
        // The bytes must reach the image chosen, number 2 for an overlay and number 1 for a
        // render.
        EXPECT_EQ(TempDir::Read(ImageFileName(state, c.overlay ? 2 : 1)), "third");
    }
}

TEST(NumberedImage, AnUnknownSystemIsToldOnceAndWritesNoAuxFile)
{
    TempDir dir;
    WorkingState state = State(dir, "Mars-1");
    std::vector<std::string> notices;
    // Collects every notice as path and text, so the test can count them.
    state.notify = [&](const std::string& path, const std::string& text) { notices.push_back(path + ": " + text); };
    Render(state, 1, "image");
    state.imageNo = 1;
    // A second image with a writer that writes nothing; its notice must not repeat the first one.
    WriteNextFreeImage(state, [](int) {});
    EXPECT_EQ(Join(Names(dir.Root())), "dem001.bmp,dem001.bpw,dem002.bmp,dem002.bpw");
    ASSERT_EQ(notices.size(), 1u);
    // The notice is located at the documentation file, not at either image.
    EXPECT_EQ(notices[0], dir.Path("dem.rdc") + ": sistema de referencia 'Mars-1' desconocido: las imágenes se "
                                                "escriben sin sistema de coordenadas (.aux.xml)");
}

} // namespace
} // namespace kartiva
