#include "app/rules/form_layout.h"

namespace kartiva {

// Both sizes are 16-bit unsigned quantities on purpose: a screen under 40 pixels tall or a
// window under 30 pixels tall wraps around to a large size instead of going negative.

OuterSize AskedWindowSize(std::int32_t screenHeight)
{
    std::uint16_t h = static_cast<std::uint16_t>(screenHeight - 40);
    if (h < 200)
        h = 200;
    return {std::int32_t(h) + 150, std::int32_t(h)};
}

FormPlacement PlaceForm(std::int32_t screenWidth, std::int32_t screenHeight, std::int32_t windowWidth,
                        std::int32_t windowHeight, std::int32_t frameLeft, std::int32_t rstBaseLeft)
{
    FormPlacement p;
    // C++ integer division truncates toward zero: a difference of -367 halves to -183.
    p.top = (screenHeight - 28 - windowHeight) / 2;
    p.left = (screenWidth - windowWidth) / 2;
    const std::uint16_t v = static_cast<std::uint16_t>(windowHeight - 30);
    p.frameSide = v;
    p.imageSide = std::int32_t(v) - 4;
    p.shift = std::int32_t(v) + frameLeft + 25 - rstBaseLeft;
    return p;
}

} // namespace kartiva
