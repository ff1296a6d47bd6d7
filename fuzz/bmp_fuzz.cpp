// Reads any input as a BMP. Whatever loads is written back and read again, and must come back
// with the same size, format and pixels.
#include "platform/bmp.h"
#include "platform/canvas.h"
#include "platform/errors.h"

#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

using namespace kartiva;

namespace {

std::vector<std::uint8_t> WriteToMemory(const Bitmap& bitmap)
{
    const int fd = ::memfd_create("bmp_fuzz", MFD_CLOEXEC);
    if (fd < 0)
        std::abort();
    WriteBmp(bitmap, fd);
    const off_t size = ::lseek(fd, 0, SEEK_END);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (size > 0 && ::pread(fd, bytes.data(), bytes.size(), 0) != size)
        std::abort();
    ::close(fd);
    return bytes;
}

void CheckSame(const Bitmap& a, const Bitmap& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height() || !(a.Format() == b.Format()))
        std::abort();
    for (std::int32_t y = 0; y < a.Height(); ++y)
        for (std::int32_t x = 0; x < a.Width(); ++x)
            if (a.RawPixel(x, y) != b.RawPixel(x, y) || a.PixelRgb(x, y) != b.PixelRgb(x, y))
                std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Bitmap bitmap;
    try {
        bitmap = ReadBmp({data, size});
    } catch (const GraphicsError&) {
        return 0;
    }
    const std::vector<std::uint8_t> saved = WriteToMemory(bitmap);
    CheckSame(bitmap, ReadBmp(saved));

    // Draw across the image in its own format: nothing may reach outside it.
    if (!bitmap.Empty()) {
        Canvas canvas(bitmap);
        const std::int32_t w = bitmap.Width(), h = bitmap.Height();
        canvas.SetPenColor(clRed);
        canvas.SetBrushColor(clSilver);
        canvas.MoveTo(-3, -2);
        canvas.LineTo(w + 2, h / 2);
        canvas.LineTo(w / 2, h + 5);
        canvas.Rectangle(-1, h / 3, w / 2, h + 1);
        canvas.Ellipse(w / 4, -2, w + 3, h / 2);
        canvas.SetPixel(w - 1, h - 1, clWhite);
        CheckSame(bitmap, ReadBmp(WriteToMemory(bitmap)));
    }
    return 0;
}
