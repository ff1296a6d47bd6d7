#pragma once

#include "platform/color.h"
#include "raster/cell_colors.h"
#include "raster/renderer.h"
#include "raster/working_state.h"

#include <optional>
#include <string>
#include <string_view>

namespace kartiva {

// The option values that the command line tool and the window share, read and written as the
// user types them, so that both take the same texts and write the same images.

// "#RRGGBB" (hex digits in either case) to a direct color 0x00BBGGRR; nothing for anything else.
std::optional<TColor> ParseColorText(std::string_view text);
// A direct color as "#RRGGBB", upper case.
std::string ColorText(TColor color);

// Which values take the two ends of the ramp.
struct RangeChoice {
    enum class Kind {
        Classic, // 0 to the documentation file's max. value, extrapolated beyond
        Rdc,     // the documentation file's min. value to its max. value, clamped
        Values,  // low to high as given, clamped
    };
    Kind kind = Kind::Classic;
    RampSettings::Range values;
    bool operator==(const RangeChoice& other) const
    {
        return kind == other.kind &&
               (kind != Kind::Values || (values.low == other.values.low && values.high == other.values.high));
    }
};

// "classic", "rdc", or "MIN:MAX" with each number read by the documentation files' number
// grammar (either decimal symbol) and MIN below MAX. Nothing for anything else.
std::optional<RangeChoice> ParseRangeText(std::string_view text);
// The text that ParseRangeText reads back as the same choice: "classic", "rdc" or "MIN:MAX"
// with each number in the shortest form that reads back exactly.
std::string RangeText(const RangeChoice& choice);

// The range a rendering of the raster `info` describes takes: nothing for the classic ramp.
std::optional<RampSettings::Range> ResolveRange(const RangeChoice& choice, const RSTinfo& info);

// Everything a rendering and an overlay take beyond the colors, shape and size: what the
// command line tool's options and the window's options dialog set.
struct CommandOptions {
    RangeChoice range;
    std::optional<TColor> noDataColor;
    bool mapCoordinates = false; // points as map X and Y (--geo)
    bool worldFiles = true;      // a world file and a coordinate system file beside each image
    bool operator==(const CommandOptions&) const = default;
};

// The rendering options for the raster last read into `state`.
RenderOptions RenderOptionsFor(const CommandOptions& options, const WorkingState& state);

} // namespace kartiva
