#include "platform/color.h"

#include <array>

namespace kartiva {

namespace {

// Display-element colors of a stock desktop theme, indexed by the low byte of a system color.
constexpr std::array<std::uint32_t, 31> kSystemColors = {
    0xC8C8C8, // scrollbar
    0x000000, // background
    0xD1B499, // active caption
    0xDBCDBF, // inactive caption
    0xF0F0F0, // menu
    0xFFFFFF, // window
    0x646464, // window frame
    0x000000, // menu text
    0x000000, // window text
    0x000000, // caption text
    0xB4B4B4, // active border
    0xFCF7F4, // inactive border
    0xABABAB, // application workspace
    0xD77800, // highlight
    0xFFFFFF, // highlight text
    0xF0F0F0, // button face
    0xA0A0A0, // button shadow
    0x6D6D6D, // grey text
    0x000000, // button text
    0x000000, // inactive caption text
    0xFFFFFF, // button highlight
    0x696969, // 3D dark shadow
    0xE3E3E3, // 3D light
    0x000000, // info text
    0xE1FFFF, // info background
    0x000000, // (unused)
    0xCC6600, // hot light
    0xEAD1B9, // gradient active caption
    0xF2E4D7, // gradient inactive caption
    0xFF9933, // menu highlight
    0xF0F0F0, // menu bar
};

} // namespace

std::uint32_t ColorToRgb(TColor color)
{
    if (color < 0) {
        const unsigned index = static_cast<std::uint32_t>(color) & 0xFFu;
        return index < kSystemColors.size() ? kSystemColors[index] : 0u;
    }
    return static_cast<std::uint32_t>(color) & 0x00FFFFFFu;
}

} // namespace kartiva
