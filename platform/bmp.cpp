#include "platform/bmp.h"

#include "platform/errors.h"

namespace kartiva {

std::vector<std::uint8_t> BmpHeaders(std::int32_t, std::int32_t, const PixelFormat&) { throw GraphicsError::InvalidBitmap(); }
void WriteBmp(const Bitmap&, int) { throw GraphicsError::WriteFailed(); }
void SaveBmpFile(const Bitmap&, const std::string& path) { throw GraphicsError::CannotCreate(path); }
Bitmap ReadBmp(std::span<const std::uint8_t>) { throw GraphicsError::InvalidBitmap(); }
Bitmap LoadBmpFile(const std::string& path) { throw GraphicsError::CannotOpen(path); }

} // namespace kartiva
