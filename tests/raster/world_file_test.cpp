#include "raster/world_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kartiva {
namespace {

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

} // namespace
} // namespace kartiva
