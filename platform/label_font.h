#pragma once

#include "platform/bitmap.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace kartiva {

// The font that point labels are written in: DejaVu Sans, found through fontconfig and drawn by
// FreeType at a whole pixel size. Glyphs are rendered as 1-bit images with hinting, so that a
// label takes exactly one color, stays sharp at small sizes and looks the same in every pixel
// format, indexed ones included. Each glyph is rendered once and kept.
class LabelFont {
public:
    // Finds and opens DejaVu Sans at `pixelSize` pixels per em. Raises CommandError with a
    // message that names the font and the package that installs it when fontconfig finds no
    // DejaVu Sans (it would otherwise substitute another family) or FreeType cannot open it.
    explicit LabelFont(std::int32_t pixelSize);
    ~LabelFont();
    LabelFont(const LabelFont&) = delete;
    LabelFont& operator=(const LabelFont&) = delete;

    // Distances from the baseline, in whole pixels: up to the font's ascender and down to its
    // descender (both positive), which a line of text is centred by.
    std::int32_t Ascent() const;
    std::int32_t Descent() const;
    // Rows above and below the baseline that any glyph of the font may cover, a bound for
    // finding which rows a label touches.
    std::int32_t InkAbove() const;
    std::int32_t InkBelow() const;

    // Sets every pixel that the glyphs of `text` cover to the stored value `raw`, the pen
    // starting at column x on the baseline row `baseline` of `bitmap`; pixels off the bitmap are
    // clipped. The text is read as UTF-8 when it is valid UTF-8 and as Windows-1252 otherwise,
    // since points files come from both kinds of system. Returns the column where the pen ends.
    std::int64_t Draw(Bitmap& bitmap, std::int64_t x, std::int64_t baseline, std::string_view text,
                      std::uint32_t raw);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace kartiva
