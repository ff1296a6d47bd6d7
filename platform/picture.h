#pragma once

#include "platform/bitmap.h"
#include "platform/bmp.h"

#include <string>

namespace kartiva {

// Loads a picture for the image view, choosing the reader by the file's extension without
// regard to case: "bmp" reads a BMP file; any other raises "Unknown picture file extension (.%s)".
Bitmap LoadPictureFile(const std::string& path);

// The same choice of reader, for a view that reads only what it shows: the picture's size from
// its headers, and a sampled part of it, row by row (ReadBmpSize and ReadBmpSampledRows). The
// errors are those of LoadPictureFile.
BmpSize ReadPictureSize(const std::string& path);
void ReadPictureSampledRows(const std::string& path, std::int32_t destWidth, std::int32_t destHeight, const BmpRect& source,
                            const SampledRowSink& sink);

} // namespace kartiva
