/*
 * Turns the run's options into key and text pairs for saving, and back again, in the same text
 * forms as the command line, so one set of parsers reads both. OptionsFromSettings starts from
 * default CommandOptions and replaces a field only when its key was saved and its text reads.
 */
#include "app/rules/option_settings.h"

namespace kartiva {

namespace {

const char kRange[] = "range";
const char kNoDataColor[] = "nodataColor";
const char kGeo[] = "geo";
const char kWorldFiles[] = "worldFiles";

std::string BoolText(bool value) { return value ? "true" : "false"; }

// Only the exact texts "true" and "false" change the value. A missing key, or any other text such
// as "True", keeps what was there.
void ReadBool(const std::optional<std::string>& text, bool& value)
{
    if (text == "true")
        value = true;
    else if (text == "false")
        value = false;
}

} // namespace

std::vector<std::pair<std::string, std::string>> OptionSettings(const CommandOptions& options)
{
    return {{kRange, RangeText(options.range)},
            {kNoDataColor, options.noDataColor ? ColorText(*options.noDataColor) : std::string()},
            {kGeo, BoolText(options.mapCoordinates)},
            {kWorldFiles, BoolText(options.worldFiles)}};
}

CommandOptions OptionsFromSettings(const std::function<std::optional<std::string>(const std::string&)>& read)
{
    CommandOptions options;
    if (const std::optional<std::string> range = read(kRange))
        if (const std::optional<RangeChoice> choice = ParseRangeText(*range))
            options.range = *choice;
    if (const std::optional<std::string> color = read(kNoDataColor))
        options.noDataColor = ParseColorText(*color);
    ReadBool(read(kGeo), options.mapCoordinates);
    ReadBool(read(kWorldFiles), options.worldFiles);
    return options;
}

} // namespace kartiva
