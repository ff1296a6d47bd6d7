#include "raster/world_file.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

namespace kartiva {
namespace {

using test::TempDir;

RSTinfo Raster(float minX, float maxY, float cellWidth, float cellHeight)
{
    RSTinfo info;
    info.minX = minX;
    info.maxY = maxY;
    info.cellWidth = cellWidth;
    info.cellHeight = cellHeight;
    return info;
}

TEST(WorldFile, SixLinesPlaceTheCentreOfTheTopLeftCell)
{
    EXPECT_EQ(WorldFileText(Raster(500000, 4100050, 10, 10)), "10\n0\n0\n-10\n500005\n4100045\n");
    EXPECT_EQ(WorldFileText(Raster(-1.5f, 2, 0.5f, 0.25f)), "0.5\n0\n0\n-0.25\n-1.25\n1.875\n");
}

TEST(WorldFile, NoneForACellSizeWithoutAPlaceOnTheMap)
{
    const float kBad[] = {0, -10, std::numeric_limits<float>::infinity(), std::nanf("")};
    for (const float bad : kBad) {
        EXPECT_EQ(WorldFileText(Raster(0, 0, bad, 1)), std::nullopt) << bad;
        EXPECT_EQ(WorldFileText(Raster(0, 0, 1, bad)), std::nullopt) << bad;
    }
}

TEST(WorldFile, WrittenBesideTheNumberedImageUnlessTurnedOff)
{
    TempDir dir;
    WorkingState state;
    state.rdcName = dir.Path("dem.rdc");
    state.rasterInfo = Raster(100, 220, 10, 5);
    EXPECT_EQ(WorldFileName(state, 7), dir.Path("dem007.bpw"));

    dir.Write("dem001.bpw", "stale");
    EXPECT_EQ(WriteWorldFile(state, 1), dir.Path("dem001.bpw"));
    EXPECT_EQ(TempDir::Read(dir.Path("dem001.bpw")), "10\n0\n0\n-5\n105\n217.5\n");

    state.writeWorldFiles = false;
    EXPECT_EQ(WriteWorldFile(state, 2), "");
    state.writeWorldFiles = true;
    state.rasterInfo.cellHeight = 0;
    EXPECT_EQ(WriteWorldFile(state, 3), "");
    EXPECT_FALSE(std::filesystem::exists(dir.Path("dem002.bpw")));
    EXPECT_FALSE(std::filesystem::exists(dir.Path("dem003.bpw")));
}

} // namespace
} // namespace kartiva
