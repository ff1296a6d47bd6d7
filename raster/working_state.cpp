#include "raster/working_state.h"

namespace kartiva {

std::string ImageFileName(const WorkingState& state, unsigned n)
{
    const unsigned number = n % 256;
    const char digits[3] = {char('0' + number / 100), char('0' + number / 10 % 10), char('0' + number % 10)};
    // The rule is positional: it assumes a four-character extension and never looks for a dot.
    const std::size_t keep = state.rdcName.size() > 4 ? state.rdcName.size() - 4 : 0;
    std::string name = state.rdcName.substr(0, keep);
    name.append(digits, 3);
    name += ".bmp";
    return name;
}

} // namespace kartiva
