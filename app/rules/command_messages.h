#pragma once

#include "overlay/overlay.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace kartiva {

// The message line's texts: what each command did, in the window's Spanish. Names and texts
// come in and go out as UTF-8.

// After a rendering: "valle001.bmp: 300 x 300".
std::string RenderMessage(const std::string& imageName, std::int32_t width, std::int32_t height);

// After an overlay: "valle002.bmp: 37 puntos dibujados, 3 fuera de la imagen", or why nothing
// was drawn. shapeText is the shape as the combo box held it; mapCoordinates whether the points
// were read as map X and Y, which decides the hint when every point fell outside.
std::string OverlayMessage(const std::string& imageName, const OverlayResult& result, const std::string& shapeText,
                           bool mapCoordinates);

// After a command failed: what the error box says, on one line.
std::string FailureMessage(const std::string& errorText);

// The text of a file name in the message line: the part after the last "/".
std::string ShownFileName(const std::string& path);

// The notices the core gives while a command runs (WorkingState::notify, on any thread), kept
// until the message line shows them below the command's own text.
class CommandNotices {
public:
    void Add(std::string notice);
    // `text`, then every notice kept, one a line; the notices are then forgotten.
    std::string Below(const std::string& text);

private:
    std::mutex m_mutex;
    std::vector<std::string> m_notices;
};

} // namespace kartiva
