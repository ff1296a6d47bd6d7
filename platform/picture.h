#pragma once

#include "platform/bitmap.h"

#include <string>

namespace kartiva {

// Loads a picture for the image view, choosing the reader by the file's extension without
// regard to case: "bmp" reads a BMP file; any other raises "Unknown picture file extension (.%s)".
Bitmap LoadPictureFile(const std::string& path);

} // namespace kartiva
