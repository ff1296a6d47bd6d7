#pragma once

#include "raster/option_text.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kartiva {

// The options as the window keeps them between runs: a few keys, each with a text in the form
// the command line takes ("range" = "rdc", "nodataColor" = "#FF0000" or empty, "geo" and
// "worldFiles" = "true" or "false").
std::vector<std::pair<std::string, std::string>> OptionSettings(const CommandOptions& options);

// The options from the saved texts; `read` gives a key's text, or nothing when it was never
// saved. A key missing or holding a text that does not read keeps its default.
CommandOptions OptionsFromSettings(const std::function<std::optional<std::string>(const std::string&)>& read);

} // namespace kartiva
