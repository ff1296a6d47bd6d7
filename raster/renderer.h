#pragma once

#include "platform/color.h"
#include "raster/cell_colors.h"
#include "raster/working_state.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kartiva {

// Where the live preview goes: a surface in window coordinates and the frame that bounds it.
// The renderer hands over each painted row, already cut to the frame less a margin of 2 pixels
// on each side; colors are 0x00BBGGRR, ready to show.
class PreviewTarget {
public:
    virtual ~PreviewTarget() = default;
    struct Frame {
        std::int32_t left = 0, top = 0, width = 0, height = 0;
    };
    virtual Frame PreviewFrame() const = 0;
    // Pixels (x, y), (x + 1, y), ... in surface coordinates take these colors.
    virtual void PaintRow(std::int32_t x, std::int32_t y, std::span<const std::uint32_t> rgb) = 0;
};

// The data file beside a documentation file: its path less the last three characters, then
// "rst" (C:/maps/dem.rdc gives C:/maps/dem.rst). When no file has that name, the rendering takes
// one whose name differs from it only in case (FindIgnoringCase).
std::string DataFileName(const std::string& path);

// What a rendering may do beyond the window's ramp from 0 to maxValue.
struct RenderOptions {
    // The values that take c1 and c2, values outside clamped to the nearer end.
    std::optional<RampSettings::Range> range;
    // The color of cells equal to the documentation file's flag value, where its definition
    // (line 23) is neither empty nor "none", and of the NaN cells of a real raster.
    std::optional<TColor> noDataColor;
};

// Paints the data file of the documentation file `path` and saves the image as numbered image 1
// (replacing it), with its world file beside it, and returns its path. Integer, byte and real
// cells take their color on the ramp between c1 and c2; rgb24 cells are their own colors. A
// data or file type that cannot be painted is refused before anything is read or written. Sets
// state.imageNo to 1 once every value has been read. The preview, when given, shows each row as
// it is painted.
std::string RenderRstFile(WorkingState& state, const std::string& path, TColor c1, TColor c2,
                          PreviewTarget* preview = nullptr, const RenderOptions& options = {});

} // namespace kartiva
