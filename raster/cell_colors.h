#pragma once

#include "platform/color.h"
#include "raster/raster_format.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace kartiva {

// The color of a data value on the linear ramp from c1 (value 0) to c2 (value maxValue), each
// channel rounded by itself, without clamping: a channel outside 0..255 carries into the next.
// Raises MathError when maxValue is 0 (or the quotient cannot be rounded).
std::int32_t RampColor(std::int16_t v, TColor c1, TColor c2, float maxValue);

// The same ramp for a real value, taken as it is: the product of the value and a channel's
// span is exact in extended precision, as it is for an integer, so RealRampColor(v) equals
// RampColor(v) for every 16-bit value. The value must be finite.
std::int32_t RealRampColor(float v, TColor c1, TColor c2, float maxValue);

// What decides the colors of one rendering.
struct RampSettings {
    TColor c1 = clWhite;
    TColor c2 = clBlack;
    // The ramp's divisor when no range is given: value 0 takes c1 and maxValue c2, and values
    // beyond are extrapolated on the same line (RampColor).
    float maxValue = 0;
    // When given, `low` takes c1 and `high` c2, values outside are clamped to the nearer end,
    // and each channel is rounded by itself, ties to even: no carries, no errors.
    struct Range {
        double low = 0;
        double high = 0;
    };
    std::optional<Range> range;
    // When given, cells equal to `flagValue` (when given) and the NaN cells of a real raster
    // take this color.
    std::optional<TColor> noDataColor;
    std::optional<float> flagValue;
};

// Turns the cells of a row, as a binary data file of one type stores them, into pixels. Work
// that is the same for every cell is done when the painter is made: integer and byte cells go
// through a table of every possible value.
class CellPainter {
public:
    virtual ~CellPainter() = default;

    // Paints cells [0, count) into `pixels`, 3 bytes each (blue, green, red, as a 24-bit BMP
    // row holds them). Stops at the first cell whose color cannot be computed and returns how
    // many cells it painted; RaiseFailure then raises that cell's error.
    virtual std::size_t Paint(const std::uint8_t* cells, std::size_t count, std::uint8_t* pixels) = 0;

    // The colors 0x00BBGGRR of cells [0, count), all of which Paint has painted, for a preview.
    virtual void Colors(const std::uint8_t* cells, std::size_t count, std::uint32_t* rgb) const = 0;

    // Raises the error of the cell at which Paint stopped.
    [[noreturn]] virtual void RaiseFailure() const = 0;
};

std::unique_ptr<CellPainter> MakeCellPainter(DataType type, const RampSettings& settings);

} // namespace kartiva
