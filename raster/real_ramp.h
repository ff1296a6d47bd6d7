#pragma once

#include <cstddef>
#include <cstdint>

namespace kartiva {

// The plain ramp of real cells in single precision, a vector of cells at a time. For each channel
// the quotient is taken as q = v * scale, with scale = span / maxValue rounded to a Single (normal
// or zero): q lies within |q| * 2^-22 of the extended-precision quotient (three roundings of at
// most 2^-24 each, relative, plus one of 2^-64), so the two round to the same integer wherever q
// lies further than |q| * 2^-21 from a half.
struct SingleRamp {
    float scale[3];
    std::int32_t base[3];
    bool hasFlag;
    float flag;
};

// Paints cells [0, count), 4-byte little-endian Singles at any alignment, into `pixels`, 3 bytes
// each (blue, green, red). Cells that miss the margin above (or are not finite, or equal the flag
// value, or give a negative color) are listed in `missed`, in order, for the exact ramp to paint;
// returns how many. Runs on the vector target that VectorTarget() names.
std::size_t PaintSingleRamp(const SingleRamp& ramp, const std::uint8_t* cells, std::size_t count,
                            std::uint8_t* pixels, std::uint32_t* missed);

} // namespace kartiva
