/*
 * Checks Bitmap's sizing, row layout, failure handling and colour conversion. A bitmap holds an
 * image only while both width and height are non-zero, and new pixels are white. Rows are stored
 * bottom first, and a failed resize reports "Out of system resources". Encode and PixelRgb convert
 * between 0x00BBGGRR colours and each format's raw values.
 */
#include "platform/bitmap.h"

#include "platform/errors.h"

#include "support/outcome.h"

#include <gtest/gtest.h>

#include <string>

using namespace kartiva;

namespace {

using test::ErrorOf;

TEST(Bitmap, ImageAppearsOnceBothSizesAreSetAndIsWhite)
{
    Bitmap b;
    EXPECT_TRUE(b.Empty());
    b.SetHeight(3);
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(b.BitsSize(), 0u);
    b.SetWidth(5);
    ASSERT_FALSE(b.Empty());
    // A stride of 20 for width 5 means a new bitmap holds 4 bytes per pixel.
    EXPECT_EQ(b.Stride(), 20u);
    for (std::int32_t y = 0; y < 3; ++y)
        for (std::int32_t x = 0; x < 5; ++x)
            EXPECT_EQ(b.PixelRgb(x, y), 0xFFFFFFu);
    b.SetWidth(0);
    EXPECT_TRUE(b.Empty());
}

// Rows are kept bottom row first, as a BMP file holds them.
TEST(Bitmap, BottomRowIsStoredFirst)
{
    Bitmap b;
    b.SetHeight(2);
    b.SetWidth(1);
    // Pixel (0, 1) is the bottom row, so it fills bytes 0 to 3 in blue, green, red order: blue 0
    // at byte 0 and red 0xFF at byte 2. Byte 4 starts the untouched white top row.
    b.SetRawPixel(0, 1, b.Encode(0x0000FF));
    EXPECT_EQ(b.Bits()[0], 0x00);
    EXPECT_EQ(b.Bits()[2], 0xFF);
    EXPECT_EQ(b.Bits()[4], 0xFF);
    EXPECT_EQ(b.PixelRgb(0, 1), 0x0000FFu);
}

TEST(Bitmap, SizesThatCannotBeMadeLeaveTheBitmapAsItWas)
{
    Bitmap b;
    b.SetHeight(2);
    b.SetWidth(2);
    b.SetRawPixel(1, 1, 0);
    EXPECT_EQ(ErrorOf([&] { b.SetWidth(-1); }), "Out of system resources");
    // SetHeight(1 << 20) succeeds while the width is 2. Only the SetWidth after it fails, which
    // leaves the width at 2 and keeps the new height.
    EXPECT_EQ(ErrorOf([&] { b.SetHeight(1 << 20); b.SetWidth(1 << 20); }), "Out of system resources");
    EXPECT_EQ(b.Width(), 2);
    EXPECT_EQ(b.Height(), 1 << 20);
    EXPECT_EQ(ErrorOf([&] { b.SetHeight(-5); }), "Out of system resources");
    // 2^28 x 3 pixels at 4 bytes are 3 GiB and pass; 2^28 x 4 at 4 bytes are 4 GiB and are
    // refused.
    EXPECT_EQ(ErrorOf([] { Bitmap::CheckSize(1 << 28, 3, 32); }), "(no error)");
    EXPECT_EQ(ErrorOf([] { Bitmap::CheckSize(1 << 28, 4, 32); }), "Out of system resources");
}

TEST(Bitmap, ResizedIndexedImageIsTheNearestWhiteWithZeroPadding)
{
    PixelFormat f;
    f.bitsPerPixel = 1;
    f.palette = {0x000000, 0xFEFEFE};
    Bitmap b;
    b.AllocateUninitialised(1, 1, f);
    b.SetWidth(9);
    b.SetHeight(2);
    EXPECT_EQ(b.Format(), f);
    // White maps to entry 1, 0xFEFEFE, the nearest to white, so each of the 9 pixels is a 1 bit:
    // byte 0 is full, and pixel 8 is the top bit of byte 1. The row is padded to 4 bytes.
    for (std::int32_t y = 0; y < 2; ++y) {
        EXPECT_EQ(b.Row(y)[0], 0xFF);
        EXPECT_EQ(b.Row(y)[1], 0x80); // pixel 8, then padding bits
        EXPECT_EQ(b.Row(y)[2], 0x00);
        EXPECT_EQ(b.Row(y)[3], 0x00);
    }
    EXPECT_EQ(b.PixelRgb(8, 1), 0xFEFEFEu);
}

TEST(Bitmap, ColorsThroughEachFormat)
{
    struct Case {
        const char* name;
        PixelFormat format;
        std::uint32_t rgb, raw, back;
    };
    PixelFormat indexed;
    indexed.bitsPerPixel = 8;
    indexed.palette = {0x000000, 0x0000FF, 0x0000FF, 0xFF0000};
    PixelFormat rgb555;
    rgb555.bitsPerPixel = 16;
    PixelFormat rgb565 = rgb555;
    rgb565.bitFields = true;
    rgb565.redMask = 0xF800;
    rgb565.greenMask = 0x07E0;
    rgb565.blueMask = 0x001F;
    PixelFormat rgb24;
    rgb24.bitsPerPixel = 24;
    const Case cases[] = {
        {"32 bits", PixelFormat::Device(), 0x123456, 0x563412, 0x123456},
        {"24 bits", rgb24, 0x123456, 0x563412, 0x123456},
        // Table entries are 0x00RRGGBB: entry 1 is blue; the first of equal entries wins.
        {"indexed, exact", indexed, 0xFF0000, 1, 0xFF0000},
        {"indexed, nearest", indexed, 0x0000E0, 3, 0x0000FF},
        {"16 bits 5-5-5, full scale", rgb555, 0xFFFFFF, 0x7FFF, 0xFFFFFF},
        {"16 bits 5-6-5", rgb565, 0x00FF00, 0x07E0, 0x00FF00},
    };
    for (const Case& c : cases) {
        Bitmap b;
        b.AllocateUninitialised(1, 1, c.format);
        // At 32 and 24 bits the raw value swaps red and blue, so 0x123456 encodes as 0x563412. At
        // 5-5-5, a full-scale 31 per channel reads back as 0xFF.
        EXPECT_EQ(b.Encode(c.rgb), c.raw) << c.name;
        b.SetRawPixel(0, 0, c.raw);
        EXPECT_EQ(b.PixelRgb(0, 0), c.back) << c.name;
    }
}

} // namespace
