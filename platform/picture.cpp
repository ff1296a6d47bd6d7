#include "platform/picture.h"

#include "platform/bmp.h"

namespace kartiva {

Bitmap LoadPictureFile(const std::string& path) { return LoadBmpFile(path); }

} // namespace kartiva
