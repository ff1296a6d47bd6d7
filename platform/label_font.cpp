#include "platform/label_font.h"

#include "platform/buffered_reader.h"
#include "platform/errors.h"
#include "platform/label_font_file.h"

#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

namespace kartiva {

namespace {

// The whole font file, which the rasteriser reads glyphs from as they are needed.
std::vector<unsigned char> ReadFontFile(const std::string& path)
{
    BufferedReader reader(path, std::size_t(1) << 16, ReadErrors::Io);
    std::vector<unsigned char> bytes(std::size_t(reader.Remaining()));
    if (reader.Read(bytes.data(), bytes.size()) != bytes.size())
        throw IoError(IoError::kReadBeyondEnd, path);
    return bytes;
}

// One row piece of a glyph: columns x0 to x1 - 1 of the row dy below the baseline (negative
// above it), counted from the pen position.
struct Run {
    std::int32_t dy;
    std::int32_t x0;
    std::int32_t x1;
};

struct Glyph {
    std::vector<Run> runs;
    std::int32_t left = 0;  // the smallest x0 of the runs
    std::int32_t advance = 0;
};

// The characters of bytes 0x80 to 0x9F in Windows-1252, the code page that Windows programs
// (Excel's "Text (Tab delimited)" among them) write Western text in: typographic quotes, dashes,
// the euro sign, the ellipsis and others where Latin-1 has control characters. The five bytes the
// code page leaves undefined keep the control character of the same number, as web browsers read
// them, and are drawn as the missing-glyph box.
constexpr char16_t kWindows1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Decodes strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF); any other
// text is taken one byte per character, as Windows-1252 (which is Latin-1 but for 0x80 to 0x9F).
std::u32string Decode(std::string_view text)
{
    std::u32string out;
    out.reserve(text.size());
    std::size_t i = 0;
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    while (i < text.size()) {
        const unsigned c = byte(i);
        unsigned length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (length == 0 || i + length > text.size())
            break;
        char32_t cp = length == 1 ? c : c & (0x7F >> length);
        bool valid = true;
        for (unsigned k = 1; k < length; ++k) {
            const unsigned next = byte(i + k);
            valid = valid && (next & 0xC0) == 0x80;
            cp = cp << 6 | (next & 0x3F);
        }
        static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (!valid || cp < kSmallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            break;
        out.push_back(cp);
        i += length;
    }
    if (i == text.size())
        return out;
    out.clear();
    for (const char c : text) {
        const unsigned char b = static_cast<unsigned char>(c);
        out.push_back(b >= 0x80 && b < 0xA0 ? char32_t(kWindows1252[b - 0x80]) : char32_t(b));
    }
    return out;
}

// Font units scaled to pixels, up to the next whole pixel.
std::int32_t PixelsUp(int units, float scale) { return std::int32_t(std::ceil(float(units) * scale)); }

// A glyph's coverage of a pixel from which it takes the label's color: half the pixel, as an
// outline through the pixel's centre would give.
constexpr unsigned char kInkCoverage = 128;

} // namespace

struct LabelFont::Impl {
    std::vector<unsigned char> file;
    stbtt_fontinfo font {};
    float scale = 0;
    std::int32_t ascent = 0;
    std::int32_t descent = 0;
    std::int32_t inkAbove = 0;
    std::int32_t inkBelow = 0;
    std::unordered_map<char32_t, Glyph> glyphs;

    const Glyph& GlyphOf(char32_t cp)
    {
        const auto found = glyphs.find(cp);
        if (found != glyphs.end())
            return found->second;
        Glyph glyph;
        // A character the font lacks is drawn as the font's missing-glyph box (glyph 0), so that
        // the user sees that something is there.
        const int index = stbtt_FindGlyphIndex(&font, int(cp));
        int advance = 0, bearing = 0;
        stbtt_GetGlyphHMetrics(&font, index, &advance, &bearing);
        glyph.advance = std::int32_t(std::floor(float(advance) * scale + 0.5f));
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetGlyphBitmapBox(&font, index, scale, scale, &x0, &y0, &x1, &y1);
        const int width = x1 - x0, height = y1 - y0;
        if (width > 0 && height > 0) {
            std::vector<unsigned char> coverage(std::size_t(width) * std::size_t(height));
            stbtt_MakeGlyphBitmap(&font, coverage.data(), width, height, width, scale, scale, index);
            for (int row = 0; row < height; ++row) {
                const unsigned char* line = coverage.data() + std::ptrdiff_t(row) * width;
                for (int col = 0; col < width;) {
                    if (line[col] < kInkCoverage) {
                        ++col;
                        continue;
                    }
                    const int start = col;
                    while (col < width && line[col] >= kInkCoverage)
                        ++col;
                    glyph.runs.push_back({y0 + row, x0 + start, x0 + col});
                }
            }
        }
        for (const Run& run : glyph.runs)
            glyph.left = std::min(glyph.left, run.x0);
        return glyphs.emplace(cp, std::move(glyph)).first->second;
    }
};

LabelFont::LabelFont(std::int32_t pixelSize) : m_impl(std::make_unique<Impl>())
{
    const FontFile where = LabelFontFile();
    Impl& impl = *m_impl;
    impl.file = ReadFontFile(where.path);
    const int offset = stbtt_GetFontOffsetForIndex(impl.file.data(), where.index);
    if (offset < 0 || !stbtt_InitFont(&impl.font, impl.file.data(), offset))
        throw CommandError("El archivo " + where.path + " no es una fuente TrueType que se pueda leer");
    impl.scale = stbtt_ScaleForMappingEmToPixels(&impl.font, float(std::max(pixelSize, 1)));
    int ascender = 0, descender = 0, lineGap = 0;
    stbtt_GetFontVMetrics(&impl.font, &ascender, &descender, &lineGap);
    impl.ascent = PixelsUp(ascender, impl.scale);
    impl.descent = PixelsUp(-descender, impl.scale);
    // The font's bounding box holds every glyph; a glyph's pixel box may reach a pixel further.
    int left = 0, bottom = 0, right = 0, top = 0;
    stbtt_GetFontBoundingBox(&impl.font, &left, &bottom, &right, &top);
    impl.inkAbove = PixelsUp(top, impl.scale) + 1;
    impl.inkBelow = PixelsUp(-bottom, impl.scale) + 1;
}

LabelFont::~LabelFont() = default;

std::int32_t LabelFont::Ascent() const { return m_impl->ascent; }
std::int32_t LabelFont::Descent() const { return m_impl->descent; }
std::int32_t LabelFont::InkAbove() const { return m_impl->inkAbove; }
std::int32_t LabelFont::InkBelow() const { return m_impl->inkBelow; }

std::int64_t LabelFont::Draw(Bitmap& bitmap, std::int64_t x, std::int64_t baseline, std::string_view text,
                             std::uint32_t raw)
{
    const std::int64_t width = bitmap.Width(), height = bitmap.Height();
    for (const char32_t cp : Decode(text)) {
        const Glyph& glyph = m_impl->GlyphOf(cp);
        // Text running off the right edge draws nothing more.
        if (x + glyph.left >= width)
            break;
        for (const Run& run : glyph.runs) {
            const std::int64_t y = baseline + run.dy;
            const std::int64_t x0 = std::max<std::int64_t>(x + run.x0, 0);
            const std::int64_t x1 = std::min<std::int64_t>(x + run.x1, width);
            if (y >= 0 && y < height && x0 < x1)
                bitmap.FillRawSpan(std::int32_t(y), std::int32_t(x0), std::int32_t(x1), raw);
        }
        x += glyph.advance;
    }
    return x;
}

} // namespace kartiva
