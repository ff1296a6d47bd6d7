#include "platform/picture.h"

#include "platform/bmp.h"
#include "platform/errors.h"
#include "platform/path_separators.h"

#include <algorithm>

namespace kartiva {

namespace {

// The text after the last '.' of the file name (not of a folder on the path), as written.
std::string ExtensionOf(const std::string& path)
{
    const std::size_t separator = path.find_last_of(kPathSeparators);
    const std::size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot < nameStart)
        return {};
    return path.substr(dot + 1);
}

bool EqualsIgnoringCase(const std::string& text, const char* lower)
{
    const std::string_view expected(lower);
    return text.size() == expected.size() && std::equal(text.begin(), text.end(), expected.begin(), [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
           });
}

// Raises "Unknown picture file extension (.%s)" unless the file is a BMP file by its name.
void RequireBmpExtension(const std::string& path)
{
    const std::string extension = ExtensionOf(path);
    if (!EqualsIgnoringCase(extension, "bmp"))
        throw GraphicsError::UnknownExtension(extension);
}

} // namespace

Bitmap LoadPictureFile(const std::string& path)
{
    RequireBmpExtension(path);
    return LoadBmpFile(path);
}

BmpSize ReadPictureSize(const std::string& path)
{
    RequireBmpExtension(path);
    return ReadBmpSize(path);
}

void ReadPictureSampledRows(const std::string& path, std::int32_t destWidth, std::int32_t destHeight, const BmpRect& source,
                            const SampledRowSink& sink)
{
    RequireBmpExtension(path);
    ReadBmpSampledRows(path, destWidth, destHeight, source, sink);
}

} // namespace kartiva
