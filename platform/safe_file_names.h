#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kartiva {

// The hidden names of the safe writer's temporary and kept files: ".kartiva-" and six letters
// or digits, the same on every system, so that the next writer in a folder knows them.
using HiddenNameRandom = std::array<unsigned char, 6>;
std::string HiddenNameOf(const HiddenNameRandom& random);
bool IsHiddenName(std::string_view name);

} // namespace kartiva
