#include "platform/label_font.h"

#include "platform/errors.h"
#include "platform/shared_library.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

namespace kartiva {

namespace {

constexpr const char* kFamily = "DejaVu Sans";

// fontconfig and FreeType are loaded the first time a label font is made, not at every start of
// the program: most runs draw no label, and loading both (with the libraries they load in turn)
// took about a quarter of the start-up time of the command-line tool. Each function is taken with the
// type its header gives it, from the library of the major version the headers belong to.
static_assert(FC_MAJOR == 2 && FREETYPE_MAJOR == 2, "the library file names below are those of fontconfig 2 and FreeType 2");

#define KARTIVA_FUNCTION(library, name) decltype(&::name) name = library.Get<decltype(&::name)>(#name)

struct FontLibraries {
    SharedLibrary fontconfig {"libfontconfig.so.1", "libfontconfig1"};
    SharedLibrary freetype {"libfreetype.so.6", "libfreetype6"};

    KARTIVA_FUNCTION(fontconfig, FcInitLoadConfigAndFonts);
    KARTIVA_FUNCTION(fontconfig, FcNameParse);
    KARTIVA_FUNCTION(fontconfig, FcConfigSubstitute);
    KARTIVA_FUNCTION(fontconfig, FcDefaultSubstitute);
    KARTIVA_FUNCTION(fontconfig, FcFontMatch);
    KARTIVA_FUNCTION(fontconfig, FcPatternGetString);
    KARTIVA_FUNCTION(fontconfig, FcPatternGetInteger);
    KARTIVA_FUNCTION(fontconfig, FcStrCmpIgnoreCase);
    KARTIVA_FUNCTION(fontconfig, FcPatternDestroy);
    KARTIVA_FUNCTION(fontconfig, FcConfigDestroy);

    KARTIVA_FUNCTION(freetype, FT_Init_FreeType);
    KARTIVA_FUNCTION(freetype, FT_Done_FreeType);
    KARTIVA_FUNCTION(freetype, FT_New_Face);
    KARTIVA_FUNCTION(freetype, FT_Done_Face);
    KARTIVA_FUNCTION(freetype, FT_Set_Pixel_Sizes);
    KARTIVA_FUNCTION(freetype, FT_Get_Char_Index);
    KARTIVA_FUNCTION(freetype, FT_Load_Glyph);
    KARTIVA_FUNCTION(freetype, FT_MulFix);
};

#undef KARTIVA_FUNCTION

// Loaded once, by the first caller (a failure raises its error and leaves the next caller to try
// again).
const FontLibraries& Libraries()
{
    static const FontLibraries libraries;
    return libraries;
}

[[noreturn]] void FontMissing()
{
    throw CommandError("No se encuentra la fuente DejaVu Sans para las etiquetas (la instala el paquete "
                       "fonts-dejavu-core)");
}

// The file and face index of DejaVu Sans. fontconfig always answers with its best match, which
// is some other family when DejaVu Sans is not installed, so the family of the match is checked.
std::pair<std::string, int> FindFontFile()
{
    const FontLibraries& lib = Libraries();
    FcConfig* config = lib.FcInitLoadConfigAndFonts();
    if (!config)
        FontMissing();
    FcPattern* pattern = lib.FcNameParse(reinterpret_cast<const FcChar8*>(kFamily));
    lib.FcConfigSubstitute(config, pattern, FcMatchPattern);
    lib.FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = lib.FcFontMatch(config, pattern, &result);
    lib.FcPatternDestroy(pattern);
    std::pair<std::string, int> found {std::string(), 0};
    if (match) {
        bool family = false;
        FcChar8* name = nullptr;
        for (int i = 0; lib.FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i)
            family = family || lib.FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(kFamily)) == 0;
        FcChar8* file = nullptr;
        if (family && lib.FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            found.first = reinterpret_cast<const char*>(file);
            lib.FcPatternGetInteger(match, FC_INDEX, 0, &found.second);
        }
        lib.FcPatternDestroy(match);
    }
    lib.FcConfigDestroy(config);
    if (found.first.empty())
        FontMissing();
    return found;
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

std::int32_t Pixels26Dot6Up(FT_Pos value) { return std::int32_t((value + 63) >> 6); }

} // namespace

struct LabelFont::Impl {
    const FontLibraries& lib = Libraries();
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::int32_t ascent = 0;
    std::int32_t descent = 0;
    std::int32_t inkAbove = 0;
    std::int32_t inkBelow = 0;
    std::unordered_map<char32_t, Glyph> glyphs;

    ~Impl()
    {
        if (face)
            lib.FT_Done_Face(face);
        if (library)
            lib.FT_Done_FreeType(library);
    }

    const Glyph& GlyphOf(char32_t cp)
    {
        const auto found = glyphs.find(cp);
        if (found != glyphs.end())
            return found->second;
        Glyph glyph;
        // A character the font lacks is drawn as the font's missing-glyph box, so that the user
        // sees that something is there.
        const FT_UInt index = lib.FT_Get_Char_Index(face, cp);
        if (lib.FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) == 0) {
            const FT_GlyphSlot slot = face->glyph;
            const FT_Bitmap& bits = slot->bitmap;
            glyph.advance = std::int32_t((slot->advance.x + 32) >> 6);
            for (unsigned row = 0; row < bits.rows && bits.pixel_mode == FT_PIXEL_MODE_MONO; ++row) {
                const unsigned char* line = bits.buffer + std::ptrdiff_t(row) * bits.pitch;
                const std::int32_t dy = std::int32_t(row) - slot->bitmap_top;
                for (unsigned col = 0; col < bits.width;) {
                    const auto on = [&](unsigned c) { return (line[c >> 3] >> (7 - (c & 7)) & 1) != 0; };
                    if (!on(col)) {
                        ++col;
                        continue;
                    }
                    const unsigned start = col;
                    while (col < bits.width && on(col))
                        ++col;
                    glyph.runs.push_back({dy, slot->bitmap_left + std::int32_t(start), slot->bitmap_left + std::int32_t(col)});
                }
            }
            for (const Run& run : glyph.runs)
                glyph.left = std::min(glyph.left, run.x0);
        }
        return glyphs.emplace(cp, std::move(glyph)).first->second;
    }
};

LabelFont::LabelFont(std::int32_t pixelSize) : m_impl(std::make_unique<Impl>())
{
    const FontLibraries& lib = m_impl->lib;
    const auto [file, index] = FindFontFile();
    if (lib.FT_Init_FreeType(&m_impl->library) != 0 || lib.FT_New_Face(m_impl->library, file.c_str(), index, &m_impl->face) != 0 ||
        lib.FT_Set_Pixel_Sizes(m_impl->face, 0, FT_UInt(std::max(pixelSize, 1))) != 0)
        FontMissing();
    const FT_Size_Metrics& metrics = m_impl->face->size->metrics;
    m_impl->ascent = Pixels26Dot6Up(metrics.ascender);
    m_impl->descent = Pixels26Dot6Up(-metrics.descender);
    // The font's bounding box holds every glyph; hinting may move an edge by a pixel more.
    const FT_BBox& box = m_impl->face->bbox;
    m_impl->inkAbove = Pixels26Dot6Up(lib.FT_MulFix(box.yMax, metrics.y_scale)) + 1;
    m_impl->inkBelow = Pixels26Dot6Up(lib.FT_MulFix(-box.yMin, metrics.y_scale)) + 1;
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
