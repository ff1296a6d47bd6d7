#pragma once

#include <cstdint>

namespace kartiva {

// A color as a signed 32-bit value. Non-negative: a direct color 0x00BBGGRR (red in the low
// byte). Negative: a system color whose low byte indexes a display element.
using TColor = std::int32_t;

constexpr TColor clBlack = 0x00000000;
constexpr TColor clRed = 0x000000FF;
constexpr TColor clSilver = 0x00C0C0C0;
constexpr TColor clWhite = 0x00FFFFFF;
constexpr TColor clBtnFace = static_cast<TColor>(0x8000000F);
constexpr TColor clWindowText = static_cast<TColor>(0x80000008);

// Converts a color to the direct color that is drawn, 0x00BBGGRR. A system color takes the
// value of its display element from a fixed table of the usual desktop defaults (an index
// outside the table gives black). A non-negative value keeps its low 24 bits: the high byte of
// a direct color carries no color.
std::uint32_t ColorToRgb(TColor color);

constexpr std::uint8_t RedOf(std::uint32_t rgb) { return static_cast<std::uint8_t>(rgb); }
constexpr std::uint8_t GreenOf(std::uint32_t rgb) { return static_cast<std::uint8_t>(rgb >> 8); }
constexpr std::uint8_t BlueOf(std::uint32_t rgb) { return static_cast<std::uint8_t>(rgb >> 16); }
constexpr std::uint32_t MakeRgb(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return std::uint32_t(r) | std::uint32_t(g) << 8 | std::uint32_t(b) << 16;
}

// The 32-bit pixel of a 0x00BBGGRR color as stored in a 32-bit bitmap: bytes blue, green,
// red, 0, read as one little-endian word.
constexpr std::uint32_t RgbToPixel32(std::uint32_t rgb)
{
    return (rgb & 0x0000FF00u) | (rgb & 0xFFu) << 16 | (rgb >> 16 & 0xFFu);
}
constexpr std::uint32_t Pixel32ToRgb(std::uint32_t pixel) { return RgbToPixel32(pixel & 0x00FFFFFFu); }

} // namespace kartiva
