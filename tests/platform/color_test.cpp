#include "platform/color.h"

#include <gtest/gtest.h>

namespace kartiva {
namespace {

TEST(ColorTest, ColorToRgb)
{
    struct Case {
        TColor color;
        std::uint32_t rgb;
    };
    const Case cases[] = {
        {clBlack, 0x000000},
        {clRed, 0x0000FF},
        {clSilver, 0xC0C0C0},
        {clWhite, 0xFFFFFF},
        {0x00123456, 0x123456},
        // The top byte of a direct color carries no color.
        {0x01123456, 0x123456},
        {0x7FFFFFFF, 0xFFFFFF},
        // System colors: the low byte names the display element.
        {clBtnFace, 0xF0F0F0},
        {clWindowText, 0x000000},
        {static_cast<TColor>(0x80000005), 0xFFFFFF}, // window background
        {static_cast<TColor>(0xFF00000F), 0xF0F0F0}, // only the low byte counts
        {static_cast<TColor>(0x800000FF), 0x000000}, // no such element
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColorToRgb(c.color), c.rgb) << std::hex << c.color;
}

TEST(ColorTest, PixelLayout)
{
    EXPECT_EQ(MakeRgb(0x12, 0x34, 0x56), 0x563412u);
    EXPECT_EQ(RedOf(0x563412), 0x12);
    EXPECT_EQ(GreenOf(0x563412), 0x34);
    EXPECT_EQ(BlueOf(0x563412), 0x56);
    // A 32-bit pixel holds blue, green, red, 0 in memory: 0x00RRGGBB as a little-endian word.
    EXPECT_EQ(RgbToPixel32(0x563412), 0x123456u);
    EXPECT_EQ(Pixel32ToRgb(0xAA123456), 0x563412u);
}

} // namespace
} // namespace kartiva
