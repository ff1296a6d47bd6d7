#include "platform/label_font.h"

#include "platform/bitmap.h"
#include "support/label_fonts.h"

#include <set>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace kartiva {
namespace {

using PixelSet = std::set<std::pair<std::int32_t, std::int32_t>>;

constexpr std::uint32_t kInk = 7;

// The pixels that drawing `text` at (x, baseline) sets on a blank 8-bit image.
PixelSet Ink(LabelFont& font, std::string_view text, std::int64_t x = 2, std::int64_t baseline = 30,
             std::int32_t width = 80, std::int32_t height = 50)
{
    Bitmap bitmap;
    PixelFormat format;
    format.bitsPerPixel = 8;
    format.palette.assign(256, 0);
    bitmap.AllocateUninitialised(width, height, format);
    for (std::int32_t y = 0; y < height; ++y)
        bitmap.FillRawSpan(y, 0, width, 0);
    font.Draw(bitmap, x, baseline, text, kInk);
    PixelSet ink;
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x1 = 0; x1 < width; ++x1) {
            const std::uint32_t raw = bitmap.RawPixel(x1, y);
            EXPECT_TRUE(raw == 0 || raw == kInk) << "a label has one color, no shades";
            if (raw == kInk)
                ink.insert({x1, y});
        }
    return ink;
}

TEST(LabelFontTest, GlyphsStayWithinTheFontsReachOfTheBaseline)
{
    KARTIVA_SKIP_WITHOUT_LABEL_FONTS();
    LabelFont font(16);
    EXPECT_GT(font.Ascent(), font.Descent());
    const PixelSet ink = Ink(font, "Ágil jy|");
    ASSERT_FALSE(ink.empty());
    for (const auto& [x, y] : ink) {
        EXPECT_GE(y, 30 - font.InkAbove());
        EXPECT_LE(y, 30 + font.InkBelow());
        EXPECT_GE(x, 2);
    }
}

TEST(LabelFontTest, TextIsUtf8WhenValidAndWindows1252Otherwise)
{
    KARTIVA_SKIP_WITHOUT_LABEL_FONTS();
    LabelFont font(14);
    const PixelSet latin1 = Ink(font, "Le\xF3n");            // León as Windows writes it
    EXPECT_EQ(Ink(font, "Le\xC3\xB3n"), latin1);               // León in UTF-8
    EXPECT_NE(Ink(font, "Leon"), latin1);
    EXPECT_EQ(Ink(font, "\xC3\xA9\xE9"), Ink(font, "\xC3\xA9\xE9")); // invalid UTF-8 is drawn, not dropped
    EXPECT_FALSE(Ink(font, "\xC3\xA9\xE9").empty());

    // Bytes 0x80 to 0x9F are the characters Windows-1252 gives them, not Latin-1's controls.
    const struct {
        const char* windows1252;
        const char* utf8;
    } kCases[] = {
        {"\x93" "a\x94", "\u201C" "a\u201D"}, {"\x91" "a\x92", "\u2018" "a\u2019"}, {"1\x96" "2\x97", "1\u2013" "2\u2014"},
        {"\x80", "\u20AC"}, {"\x8B\x9B", "\u2039\u203A"}, {"\x95\x85", "\u2022\u2026"}, {"\x8A\x9F", "\u0160\u0178"},
        {"\x81", "\u0081"}, // undefined in the code page: the missing-glyph box, as for a control
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(Ink(font, c.windows1252), Ink(font, c.utf8));
        EXPECT_FALSE(Ink(font, c.windows1252).empty());
    }
}

TEST(LabelFontTest, TextIsClippedAtEveryEdge)
{
    KARTIVA_SKIP_WITHOUT_LABEL_FONTS();
    LabelFont font(20);
    const PixelSet whole = Ink(font, "MMMM", 10, 25);
    for (const auto& [x, baseline] : {std::pair {-15, 25}, {60, 25}, {10, 3}, {10, 48}}) {
        SCOPED_TRACE(testing::Message() << x << "," << baseline);
        const PixelSet clipped = Ink(font, "MMMM", x, baseline);
        EXPECT_FALSE(clipped.empty());
        // Every pixel that remains is one of the whole label's, moved.
        for (const auto& [px, py] : clipped)
            EXPECT_TRUE(whole.count({px - x + 10, py - baseline + 25}));
    }
    EXPECT_TRUE(Ink(font, "MMMM", 200, 25).empty());
}

TEST(LabelFontTest, LargerSizesDrawTallerText)
{
    KARTIVA_SKIP_WITHOUT_LABEL_FONTS();
    LabelFont small(11), large(30);
    const auto rows = [](const PixelSet& ink) {
        std::set<std::int32_t> r;
        for (const auto& p : ink)
            r.insert(p.second);
        return std::int32_t(r.size());
    };
    EXPECT_GE(rows(Ink(small, "H")), 7);  // a capital of a legible height at the smallest size
    EXPECT_GT(rows(Ink(large, "H")), 2 * rows(Ink(small, "H")));
}

} // namespace
} // namespace kartiva
