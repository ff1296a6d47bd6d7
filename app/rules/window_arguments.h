#pragma once

#include "raster/option_text.h"

#include <optional>
#include <string>
#include <vector>

namespace kartiva {

// The window program's command line, read before Qt is started, so that a mistake is reported
// without a display:
//   kartiva [--range MIN:MAX|rdc|classic] [--nodata-color #RRGGBB] [--geo] [--no-world-file] [FILE.rdc]
// with the option names and values of kartiva-cli, and Qt's own options (-platform NAME,
// -style NAME, ...), which are left for Qt.
struct WindowArguments {
    enum class Action { Run, Help, Version, Usage };
    Action action = Action::Run;
    std::string problem; // with Usage: what is wrong, one line

    // What the command line sets; the rest comes from the saved settings.
    std::optional<RangeChoice> range;
    std::optional<TColor> noDataColor;
    bool mapCoordinates = false;
    bool noWorldFiles = false;
    std::optional<std::string> file;
};

// Reads the arguments after the program's name.
WindowArguments ParseWindowArguments(const std::vector<std::string>& arguments);

// The options of a run: the saved ones with what the command line sets put over them.
CommandOptions WithArguments(CommandOptions saved, const WindowArguments& arguments);

// The usage text, ending in a line end.
extern const char* const kWindowUsage;

} // namespace kartiva
