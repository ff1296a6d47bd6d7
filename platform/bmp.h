#pragma once

#include "platform/bitmap.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kartiva {

// Windows BMP files.
//
// Writing: the 14-byte file header, the 40-byte information header, three masks only with bit
// fields, a color table only at 8 bits per pixel or fewer, then the rows bottom row first, each
// padded to 4 bytes. An empty bitmap writes nothing at all (a 0-byte file).
//
// Reading: "BM" and a plane count of 1, else "Bitmap image is not valid"; the file header's
// size and offset fields are not used: the headers, masks, color table and rows follow one
// another without gaps; a file that ends early raises "Stream read error". A 0-byte file gives
// an empty bitmap. A loaded image keeps the file's format.

// The header bytes (file header, information header, masks, color table) for a bitmap of this
// size and format. The image must not be empty.
std::vector<std::uint8_t> BmpHeaders(std::int32_t width, std::int32_t height, const PixelFormat& format);

// Writes the whole file to an open descriptor; raises "Stream write error" when a write fails.
void WriteBmp(const Bitmap& bitmap, int fd);

// Creates or empties `path` and writes the bitmap; "Cannot create file %s" when the file cannot
// be created, "Stream write error" when writing fails.
void SaveBmpFile(const Bitmap& bitmap, const std::string& path);

// Reads a BMP held in memory.
Bitmap ReadBmp(std::span<const std::uint8_t> bytes);

// Opens and reads `path`; "Cannot open file %s" when it cannot be opened.
Bitmap LoadBmpFile(const std::string& path);

} // namespace kartiva
