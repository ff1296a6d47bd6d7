#include "raster/rdc_reader.h"

#include "platform/errors.h"
#include "platform/float_rules.h"
#include "platform/number.h"
#include "platform/text_file.h"
#include "raster/raster_format.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kartiva {

namespace {

float ParseSingle(const std::string& text) { return ToSingle(StrToFloat(text)); }

// A Single and its exact twin: both change, or neither when the text fails.
void SetNumber(float& single, ExactDecimal& exact, const std::string& text)
{
    const float value = ParseSingle(text);
    exact = ExactDecimalOf(text);
    single = value;
}

// Line 22 holds a number only when it looks like one; a word such as "none" is passed over.
bool LooksNumeric(const std::string& text)
{
    if (text.empty())
        return false;
    return std::string_view("-0123456789+").find(text.front()) != std::string_view::npos;
}

// An rgb24 raster gives the minimum and the maximum of each channel, red, green and blue, on one
// line ("60 120 0", as GDAL writes them). Each of the three must be a number; the field keeps
// the smallest minimum or the largest maximum, the one figure it can hold. A line of one number
// reads as on any other raster, and so does any other line, so its error names the whole text.
float ParseValueLine(const RSTinfo& info, const std::string& value, bool largest)
{
    if (DataTypeFromText(info.dataType) != DataType::Rgb24)
        return ParseSingle(value);
    std::vector<std::string> numbers;
    for (std::size_t at = 0; at < value.size();) {
        const std::size_t end = std::min(value.find(' ', at), value.size());
        if (end > at)
            numbers.push_back(value.substr(at, end - at));
        at = end + 1;
    }
    if (numbers.size() != 3)
        return ParseSingle(value);
    float result = ParseSingle(numbers[0]);
    for (std::size_t i = 1; i < numbers.size(); ++i) {
        const float channel = ParseSingle(numbers[i]);
        result = largest ? std::max(result, channel) : std::min(result, channel);
    }
    return result;
}

void HandleLine(RSTinfo& info, std::uint16_t lineNo, const std::string& value)
{
    switch (lineNo) {
    case 3: info.dataType = value; break;
    case 4: info.fileType = value; break;
    case 5: SetNumber(info.columns, info.exactColumns, value); break;
    case 6: SetNumber(info.rows, info.exactRows, value); break;
    case 7: info.refSystem = value; break;
    case 10: SetNumber(info.minX, info.exactMinX, value); break;
    case 11: SetNumber(info.maxX, info.exactMaxX, value); break;
    case 12: SetNumber(info.minY, info.exactMinY, value); break;
    case 13: SetNumber(info.maxY, info.exactMaxY, value); break;
    case 16: info.minValue = ParseValueLine(info, value, false); break;
    case 17: info.maxValue = ParseValueLine(info, value, true); break;
    case 22:
        if (LooksNumeric(value))
            info.flagValue = ParseSingle(value);
        break;
    case 23: info.flagDefinition = value; break;
    default: break;
    }
}

} // namespace

std::string RdcValueText(const std::string& line)
{
    const std::size_t colon = line.find(':');
    std::size_t start = colon == std::string::npos ? 0 : colon + 1;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t'))
        ++start;
    return line.substr(start);
}

void ReadRdcFile(WorkingState& state, const std::string& path, const std::function<void()>& onOpened)
{
    TextFile file(path);
    state.rdcName = path;
    if (onOpened)
        onOpened();

    RSTinfo& info = state.rasterInfo;
    // Every failure from here on concerns this file; one on a line names that line as well.
    InFile(path, [&] {
        // The counter is 16 bits wide: line 65,536 + k is handled as line k. The line named in a
        // message is the line's true place in the file.
        std::uint16_t lineNo = 0;
        std::uint64_t fileLine = 0;
        std::string line;
        while (!file.Eof()) {
            file.ReadLine(line);
            ++lineNo;
            ++fileLine;
            InFile(path, fileLine, [&] { HandleLine(info, lineNo, RdcValueText(line)); });
        }

        // The cell sizes use whatever the fields hold now, whether this file set them or an earlier one.
        info.cellWidth = ToSingle(Divide(Subtract(info.maxX, info.minX), info.columns));
        info.cellHeight = ToSingle(Divide(Subtract(info.maxY, info.minY), info.rows));
    });
    file.Close();
}

} // namespace kartiva
