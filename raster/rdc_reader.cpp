#include "raster/rdc_reader.h"

#include "platform/errors.h"
#include "platform/float_rules.h"
#include "platform/number.h"
#include "platform/text_file.h"

#include <cstdint>
#include <string_view>

namespace kartiva {

namespace {

float ParseSingle(const std::string& text) { return ToSingle(StrToFloat(text)); }

// Line 22 holds a number only when it looks like one; a word such as "none" is passed over.
bool LooksNumeric(const std::string& text)
{
    if (text.empty())
        return false;
    return std::string_view("-0123456789+").find(text.front()) != std::string_view::npos;
}

void HandleLine(RSTinfo& info, std::uint16_t lineNo, const std::string& value)
{
    switch (lineNo) {
    case 3: info.dataType = value; break;
    case 4: info.fileType = value; break;
    case 5: info.columns = ParseSingle(value); break;
    case 6: info.rows = ParseSingle(value); break;
    case 10: info.minX = ParseSingle(value); break;
    case 11: info.maxX = ParseSingle(value); break;
    case 12: info.minY = ParseSingle(value); break;
    case 13: info.maxY = ParseSingle(value); break;
    case 16: info.minValue = ParseSingle(value); break;
    case 17: info.maxValue = ParseSingle(value); break;
    case 22:
        if (LooksNumeric(value))
            info.flagValue = ParseSingle(value);
        break;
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
