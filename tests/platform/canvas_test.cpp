#include "platform/canvas.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

using namespace kartiva;

namespace {

constexpr TColor kPen = clRed;
constexpr TColor kBrush = 0x00FF00; // green

Bitmap White(std::int32_t width, std::int32_t height)
{
    Bitmap b;
    b.SetHeight(height);
    b.SetWidth(width);
    return b;
}

// The image as text, top row first: '#' pen, 'o' brush, '.' white, '?' anything else.
std::vector<std::string> Picture(const Bitmap& b)
{
    std::vector<std::string> rows;
    for (std::int32_t y = 0; y < b.Height(); ++y) {
        std::string row;
        for (std::int32_t x = 0; x < b.Width(); ++x) {
            const auto rgb = TColor(b.PixelRgb(x, y));
            row += rgb == kPen ? '#' : rgb == kBrush ? 'o' : rgb == clWhite ? '.' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

Canvas Colored(Bitmap& b)
{
    Canvas c(b);
    c.SetPenColor(kPen);
    c.SetBrushColor(kBrush);
    return c;
}

bool IsPen(const Bitmap& b, std::int32_t x, std::int32_t y) { return TColor(b.PixelRgb(x, y)) == kPen; }

// Pixels reachable from the image border through non-pen pixels, stepping up, down, left and
// right: whatever a closed outline encloses is not reached.
std::vector<bool> ReachableFromBorder(const Bitmap& b)
{
    const int w = b.Width(), h = b.Height();
    std::vector<bool> seen(std::size_t(w * h), false);
    std::vector<std::pair<int, int>> todo;
    for (int x = 0; x < w; ++x)
        todo.insert(todo.end(), {{x, 0}, {x, h - 1}});
    for (int y = 0; y < h; ++y)
        todo.insert(todo.end(), {{0, y}, {w - 1, y}});
    while (!todo.empty()) {
        const auto [x, y] = todo.back();
        todo.pop_back();
        if (x < 0 || y < 0 || x >= w || y >= h || seen[std::size_t(y * w + x)] || IsPen(b, x, y))
            continue;
        seen[std::size_t(y * w + x)] = true;
        todo.insert(todo.end(), {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}});
    }
    return seen;
}

TEST(Canvas, FreshCanvasHasBlackPenAndWhiteBrush)
{
    Bitmap b = White(4, 4);
    Canvas c(b);
    EXPECT_EQ(c.PenColor(), clBlack);
    EXPECT_EQ(c.BrushColor(), clWhite);
    c.MoveTo(0, 1);
    c.LineTo(3, 1);
    c.Rectangle(0, 2, 4, 4);
    EXPECT_EQ(b.PixelRgb(0, 1), 0u);
    EXPECT_EQ(b.PixelRgb(3, 1), 0xFFFFFFu); // the end point
    EXPECT_EQ(b.PixelRgb(1, 3), 0u);        // border
    EXPECT_EQ(b.PixelRgb(0, 0), 0xFFFFFFu);
}

TEST(Canvas, PixelsInsideAndOutside)
{
    Bitmap b = White(3, 2);
    Canvas c(b);
    c.SetPixel(2, 1, 0x123456);
    c.SetPixel(0, 0, clBtnFace); // a system color takes its current value
    for (auto [x, y] : {std::pair{-1, 0}, {3, 0}, {0, -1}, {0, 2}, {INT_MIN, INT_MAX}}) {
        c.SetPixel(x, y, clBlack);
        EXPECT_EQ(c.GetPixel(x, y), -1);
    }
    EXPECT_EQ(c.GetPixel(2, 1), 0x123456);
    EXPECT_EQ(c.GetPixel(0, 0), TColor(ColorToRgb(clBtnFace)));
    EXPECT_EQ(Picture(b), (std::vector<std::string>{"?..", "..?"}));
}

TEST(Canvas, ShallowLineRoundsToNearestAndLeavesOutItsEnd)
{
    Bitmap b = White(7, 4);
    Canvas c = Colored(b);
    c.MoveTo(0, 0);
    c.LineTo(5, 2);
    EXPECT_EQ(Picture(b), (std::vector<std::string>{
                              "##.....",
                              "..##...",
                              "....#..",
                              ".......",
                          }));
}

// From the centre of an 11 x 11 image to points in all eight octants and along the axes: the
// start is drawn, the end is not, one pixel per step of the longer axis, each next to the last,
// and the reverse line covers the same pixels but for its own two ends.
TEST(Canvas, LinesInEveryOctant)
{
    const std::pair<int, int> ends[] = {{9, 7}, {7, 9}, {3, 9}, {1, 7}, {1, 3}, {3, 1}, {7, 1}, {9, 3},
                                        {10, 5}, {5, 10}, {0, 5}, {5, 0}, {9, 9}, {1, 1}, {0, 10}};
    for (auto [ex, ey] : ends) {
        SCOPED_TRACE(std::to_string(ex) + "," + std::to_string(ey));
        Bitmap forward = White(11, 11), backward = White(11, 11);
        Canvas f = Colored(forward), r = Colored(backward);
        f.MoveTo(5, 5);
        f.LineTo(ex, ey);
        r.MoveTo(ex, ey);
        r.LineTo(5, 5);
        EXPECT_TRUE(IsPen(forward, 5, 5));
        EXPECT_FALSE(IsPen(forward, ex, ey));
        EXPECT_FALSE(IsPen(backward, 5, 5));
        EXPECT_TRUE(IsPen(backward, ex, ey));

        const int steps = std::max(std::abs(ex - 5), std::abs(ey - 5));
        int count = 0;
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 11; ++x) {
                count += IsPen(forward, x, y);
                const bool end = (x == 5 && y == 5) || (x == ex && y == ey);
                if (!end) {
                    EXPECT_EQ(IsPen(forward, x, y), IsPen(backward, x, y)) << x << "," << y;
                }
                // Every drawn pixel but the start touches one drawn before it, nearer the start.
                if (IsPen(forward, x, y) && !(x == 5 && y == 5)) {
                    bool touches = false;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                            if ((dx || dy) && x + dx >= 0 && x + dx < 11 && y + dy >= 0 && y + dy < 11 && IsPen(forward, x + dx, y + dy) &&
                                std::max(std::abs(x + dx - 5), std::abs(y + dy - 5)) < std::max(std::abs(x - 5), std::abs(y - 5)))
                                touches = true;
                    EXPECT_TRUE(touches) << x << "," << y;
                }
            }
        EXPECT_EQ(count, steps);
    }
}

TEST(Canvas, LineToMovesThePenAndAZeroLengthLineDrawsNothing)
{
    Bitmap b = White(5, 1);
    Canvas c = Colored(b);
    c.MoveTo(1, 0);
    c.LineTo(1, 0);
    EXPECT_EQ(Picture(b), (std::vector<std::string>{"....."}));
    c.LineTo(3, 0);
    c.LineTo(5, 0);
    EXPECT_EQ(Picture(b), (std::vector<std::string>{".####"}));
}

// The triangle marker of size 10 around (10, 10): apex (10, 3), corners (4, 14) and (16, 14).
TEST(Canvas, TriangleOutlineIsClosedWithEveryCornerDrawn)
{
    Bitmap b = White(21, 18);
    Canvas c = Colored(b);
    c.MoveTo(10, 3);
    c.LineTo(4, 14);
    c.LineTo(16, 14);
    c.LineTo(10, 3);
    for (auto [x, y] : {std::pair{10, 3}, {4, 14}, {16, 14}})
        EXPECT_TRUE(IsPen(b, x, y)) << x << "," << y;
    const std::vector<bool> outside = ReachableFromBorder(b);
    EXPECT_FALSE(outside[10 * 21 + 10]);
    EXPECT_FALSE(IsPen(b, 10, 10));
    // The two slanted sides mirror each other about the apex column.
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 21; ++x)
            EXPECT_EQ(IsPen(b, x, y), IsPen(b, 20 - x, y)) << x << "," << y;
}

TEST(Canvas, RectangleBorderWithPenAndInsideWithBrush)
{
    Bitmap b = White(8, 6);
    Canvas c = Colored(b);
    c.Rectangle(1, 1, 6, 5);
    EXPECT_EQ(Picture(b), (std::vector<std::string>{
                              "........",
                              ".#####..",
                              ".#ooo#..",
                              ".#ooo#..",
                              ".#####..",
                              "........",
                          }));
    // Corners given in the other order draw the same box; a box without width or height nothing.
    Bitmap swapped = White(8, 6);
    Canvas s = Colored(swapped);
    s.Rectangle(6, 5, 1, 1);
    s.Rectangle(3, 0, 3, 6);
    s.Rectangle(0, 2, 8, 2);
    EXPECT_EQ(Picture(swapped), Picture(b));
}

TEST(Canvas, SquareMarkerOfSizeOneIsATwoByTwoBlock)
{
    Bitmap b = White(4, 4);
    Canvas c = Colored(b);
    c.SetBrushColor(kPen);
    c.Rectangle(1, 1, 3, 3); // (x - 1, y - 1, x + 1, y + 1) around (2, 2)
    EXPECT_EQ(Picture(b), (std::vector<std::string>{"....", ".##.", ".##.", "...."}));
}

TEST(Canvas, SmallCircleShape)
{
    Bitmap b = White(8, 8);
    Canvas c = Colored(b);
    c.Ellipse(1, 1, 7, 7);
    EXPECT_EQ(Picture(b), (std::vector<std::string>{
                              "........",
                              "..####..",
                              ".#oooo#.",
                              ".#oooo#.",
                              ".#oooo#.",
                              ".#oooo#.",
                              "..####..",
                              "........",
                          }));
}

// Ellipses of several shapes: inside their box, touching all four sides, symmetric both ways,
// an unbroken outline around a brush-colored inside that holds the centre.
TEST(Canvas, EllipseStaysInItsBoxWithAClosedOutline)
{
    struct Box {
        int x1, y1, x2, y2;
    };
    const Box boxes[] = {{2, 2, 22, 22}, {2, 5, 26, 15}, {10, 1, 14, 27}, {3, 3, 6, 20}, {1, 12, 27, 13}, {5, 5, 6, 6}, {2, 2, 4, 9}};
    for (const Box& box : boxes) {
        SCOPED_TRACE(std::to_string(box.x2 - box.x1) + "x" + std::to_string(box.y2 - box.y1));
        Bitmap b = White(28, 28);
        Canvas c = Colored(b);
        c.Ellipse(box.x1, box.y1, box.x2, box.y2);
        bool left = false, right = false, top = false, bottom = false;
        for (int y = 0; y < 28; ++y)
            for (int x = 0; x < 28; ++x) {
                const bool drawn = b.PixelRgb(x, y) != 0xFFFFFFu;
                const bool inBox = x >= box.x1 && x < box.x2 && y >= box.y1 && y < box.y2;
                if (!inBox) {
                    EXPECT_FALSE(drawn) << x << "," << y;
                }
                const int mx = box.x1 + box.x2 - 1 - x, my = box.y1 + box.y2 - 1 - y;
                if (inBox) {
                    EXPECT_EQ(b.PixelRgb(x, y), b.PixelRgb(mx, y)) << x << "," << y;
                    EXPECT_EQ(b.PixelRgb(x, y), b.PixelRgb(x, my)) << x << "," << y;
                }
                left |= drawn && x == box.x1;
                right |= drawn && x == box.x2 - 1;
                top |= drawn && y == box.y1;
                bottom |= drawn && y == box.y2 - 1;
            }
        EXPECT_TRUE(left && right && top && bottom);
        const std::vector<bool> outside = ReachableFromBorder(b);
        for (int y = 0; y < 28; ++y)
            for (int x = 0; x < 28; ++x)
                if (TColor(b.PixelRgb(x, y)) == kBrush) {
                    EXPECT_FALSE(outside[std::size_t(y * 28 + x)]) << x << "," << y;
                }
        const int cx = (box.x1 + box.x2) / 2, cy = (box.y1 + box.y2) / 2;
        if (box.x2 - box.x1 > 2 && box.y2 - box.y1 > 2) {
            EXPECT_EQ(TColor(b.PixelRgb(cx, cy)), kBrush);
        }
    }
}

// A figure across an edge or corner draws exactly the part of it that the same figure shows on
// a larger image.
TEST(Canvas, FiguresAreClippedAtEveryEdge)
{
    constexpr int kW = 12, kH = 9, kMargin = 8;
    enum Shape { kLine, kRect, kEllipse };
    struct Place {
        int x1, y1, x2, y2;
    };
    const Place places[] = {{-4, 2, 5, 7}, {8, 3, 17, 6}, {3, -5, 9, 4}, {2, 6, 10, 13}, {-3, -3, 4, 4},
                            {9, 6, 15, 12}, {-6, -2, 18, 11}, {10, -4, -3, 12}};
    for (Shape shape : {kLine, kRect, kEllipse})
        for (const Place& p : places) {
            SCOPED_TRACE(std::to_string(shape) + ": " + std::to_string(p.x1) + "," + std::to_string(p.y1));
            Bitmap small = White(kW, kH), large = White(kW + 2 * kMargin, kH + 2 * kMargin);
            Canvas s = Colored(small), l = Colored(large);
            auto draw = [&](Canvas& c, int d) {
                switch (shape) {
                case kLine:
                    c.MoveTo(p.x1 + d, p.y1 + d);
                    c.LineTo(p.x2 + d, p.y2 + d);
                    break;
                case kRect: c.Rectangle(p.x1 + d, p.y1 + d, p.x2 + d, p.y2 + d); break;
                case kEllipse: c.Ellipse(p.x1 + d, p.y1 + d, p.x2 + d, p.y2 + d); break;
                }
            };
            draw(s, 0);
            draw(l, kMargin);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    ASSERT_EQ(small.PixelRgb(x, y), large.PixelRgb(x + kMargin, y + kMargin)) << x << "," << y;
        }
}

TEST(Canvas, FarAwayFiguresLeaveTheImageAlone)
{
    Bitmap b = White(400, 300);
    Canvas c = Colored(b);
    // A marker at column 65535 (a point that rounded to -1), and boxes near the integer limits.
    c.Rectangle(65535 - 10, 100, 65535 + 10, 120);
    c.Ellipse(65535 - 10, 100, 65535 + 10, 120);
    c.MoveTo(65535, 93);
    c.LineTo(65529, 104);
    c.LineTo(65541, 104);
    c.Rectangle(INT_MIN, INT_MIN, INT_MIN + 5, INT_MAX);
    c.Ellipse(INT_MAX - 5, INT_MIN, INT_MAX, INT_MAX);
    c.MoveTo(INT_MIN, -1);
    c.LineTo(INT_MAX, -1);
    c.MoveTo(INT_MIN, INT_MIN);
    c.LineTo(INT_MIN, INT_MAX);
    c.MoveTo(INT_MIN, INT_MIN);
    c.LineTo(INT_MAX, -INT_MAX);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            ASSERT_EQ(b.PixelRgb(x, y), 0xFFFFFFu) << x << "," << y;
}

TEST(Canvas, FiguresSpanningTheWholeIntegerRange)
{
    Bitmap b = White(6, 5);
    Canvas c = Colored(b);
    c.MoveTo(INT_MIN, INT_MIN);
    c.LineTo(INT_MAX, INT_MAX);
    EXPECT_EQ(Picture(b), (std::vector<std::string>{"#.....", ".#....", "..#...", "...#..", "....#."}));

    // The border of each box lies far outside: only the inside shows.
    Bitmap r = White(6, 5), e = White(6, 5);
    Canvas rc = Colored(r), ec = Colored(e);
    rc.Rectangle(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    ec.Ellipse(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    for (const Bitmap* img : {&r, &e})
        EXPECT_EQ(Picture(*img), std::vector<std::string>(5, "oooooo"));
}

// On an indexed image a color becomes the nearest color of the table, also when the image is
// replaced by one of another format after the canvas was made.
TEST(Canvas, IndexedImagesTakeTheNearestTableColor)
{
    Bitmap b;
    Canvas c(b);
    c.SetPenColor(0x2020E0); // a dark red
    PixelFormat format;
    format.bitsPerPixel = 4;
    format.palette = {0xFFFFFF, 0x000000, 0xC00000, 0x00C000};
    format.palette.resize(16, 0x808080);
    Bitmap indexed;
    indexed.AllocateUninitialised(4, 1, format);
    b = std::move(indexed);
    c.MoveTo(0, 0);
    c.LineTo(2, 0);
    c.SetPixel(3, 0, clWhite);
    EXPECT_EQ(b.RawPixel(0, 0), 2u);
    EXPECT_EQ(c.GetPixel(1, 0), 0x0000C0);
    EXPECT_EQ(b.RawPixel(3, 0), 0u);
}

TEST(Canvas, SixteenBitImagesKeepWhatTheirMasksHold)
{
    PixelFormat format;
    format.bitsPerPixel = 16;
    format.bitFields = true;
    format.redMask = 0xF800;
    format.greenMask = 0x07E0;
    format.blueMask = 0x001F;
    Bitmap b;
    b.AllocateUninitialised(2, 1, format);
    Canvas c(b);
    c.SetPenColor(0x00FF00);
    c.MoveTo(0, 0);
    c.LineTo(1, 0);
    c.SetPixel(1, 0, 0x104185); // red 133 has no 5-bit value of its own: it reads back as 132
    EXPECT_EQ(b.RawPixel(0, 0), 0x07E0u);
    EXPECT_EQ(c.GetPixel(0, 0), 0x00FF00);
    EXPECT_EQ(b.RawPixel(1, 0), (16u << 11) | (16u << 5) | 2u);
    EXPECT_EQ(c.GetPixel(1, 0), 0x104184);
}

} // namespace
