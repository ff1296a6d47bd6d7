/*
 * Converts the option values shared by the tool and the window between their typed texts and their
 * stored forms: colors as "#RRGGBB", and ramp ranges as "classic", "rdc" or "MIN:MAX". Each Parse
 * function returns nothing for text it rejects, and its matching Text function writes a form that
 * it reads back. ResolveRange and RenderOptionsFor then turn the stored range choice into the
 * range a rendering uses, taking the rdc ends from the raster last read into the working state.
 */
#include "raster/option_text.h"

#include "platform/errors.h"
#include "platform/number.h"

#include <charconv>

namespace kartiva {

std::optional<TColor> ParseColorText(std::string_view text)
{
    // Only exactly seven characters pass, so short "#abc" forms and texts with surrounding blanks
    // are refused.
    if (text.size() != 7 || text[0] != '#')
        return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = 1; i < 7; ++i) {
        const char c = text[i];
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = unsigned(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = unsigned(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = unsigned(c - 'A' + 10);
        else
            return std::nullopt;
        // The six digits build up 0xRRGGBB, so "#123456" gives 0x123456, then r = 0x12, g = 0x34,
        // b = 0x56 and the result 0x563412.
        value = value << 4 | digit;
    }
    const unsigned r = value >> 16 & 0xFF, g = value >> 8 & 0xFF, b = value & 0xFF;
    return static_cast<TColor>(r | g << 8 | b << 16);
}

std::string ColorText(TColor color)
{
    static const char kDigits[] = "0123456789ABCDEF";
    const unsigned rgb[3] = {RedOf(std::uint32_t(color)), GreenOf(std::uint32_t(color)), BlueOf(std::uint32_t(color))};
    std::string text = "#";
    for (const unsigned channel : rgb) {
        text += kDigits[channel >> 4 & 0xF];
        text += kDigits[channel & 0xF];
    }
    return text;
}

std::optional<RangeChoice> ParseRangeText(std::string_view text)
{
    if (text == "classic")
        return RangeChoice{};
    if (text == "rdc")
        return RangeChoice{RangeChoice::Kind::Rdc, {}};
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    try {
        const double low = double(StrToFloat(text.substr(0, colon)));
        const double high = double(StrToFloat(text.substr(colon + 1)));
        // The test is written as a negation so that a NaN end, which compares false, is refused
        // along with equal or reversed ends such as "2:1".
        if (!(low < high))
            return std::nullopt;
        return RangeChoice{RangeChoice::Kind::Values, {low, high}};
    } catch (const ConvertError&) {
        return std::nullopt;
    }
}

namespace {

// The shortest text that reads back as this double; the number grammar takes "." wherever the
// program runs.
std::string NumberText(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

} // namespace

std::string RangeText(const RangeChoice& choice)
{
    switch (choice.kind) {
    case RangeChoice::Kind::Classic:
        return "classic";
    case RangeChoice::Kind::Rdc:
        return "rdc";
    case RangeChoice::Kind::Values:
        break;
    }
    // Only Values reaches here, and the two ends are joined by the colon that ParseRangeText
    // splits at.
    return NumberText(choice.values.low) + ":" + NumberText(choice.values.high);
}

std::optional<RampSettings::Range> ResolveRange(const RangeChoice& choice, const RSTinfo& info)
{
    switch (choice.kind) {
    case RangeChoice::Kind::Classic:
        return std::nullopt;
    case RangeChoice::Kind::Rdc:
        return RampSettings::Range{info.minValue, info.maxValue};
    case RangeChoice::Kind::Values:
        break;
    }
    return choice.values;
}

RenderOptions RenderOptionsFor(const CommandOptions& options, const WorkingState& state)
{
    RenderOptions render;
    render.range = ResolveRange(options.range, state.rasterInfo);
    render.noDataColor = options.noDataColor;
    return render;
}

} // namespace kartiva
