#pragma once

#include <cstdint>

namespace kartiva {

// The outer size (title bar and borders included) that the window asks for on a screen of the
// given height: nearly as tall as the screen, 150 pixels wider than tall.
struct OuterSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};
OuterSize AskedWindowSize(std::int32_t screenHeight);

// Where the window and its controls go once the system has granted the outer size
// windowWidth x windowHeight: the window's outer left and top, the side of the square frame
// marcoIMG and of the image view inside it, and the sideways shift of the column of controls
// that puts RST_base 25 pixels right of the frame.
struct FormPlacement {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t frameSide = 0;
    std::int32_t imageSide = 0;
    std::int32_t shift = 0;
};
FormPlacement PlaceForm(std::int32_t screenWidth, std::int32_t screenHeight, std::int32_t windowWidth,
                        std::int32_t windowHeight, std::int32_t frameLeft, std::int32_t rstBaseLeft);

} // namespace kartiva
