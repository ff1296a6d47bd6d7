#include "image_view.h"

#include "platform/bitmap.h"
#include "platform/picture.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <cstring>
#include <vector>

namespace kartiva {
namespace {

__extension__ typedef __int128 Int128;

// The aspect ratio as a double, a = mantissa * 2^exponent exactly (mantissa a 53-bit integer).
struct ExactDouble {
    std::int64_t mantissa = 0;
    int exponent = 0;
};

ExactDouble Decompose(double a)
{
    int exponent = 0;
    const double fraction = std::frexp(a, &exponent);
    return {static_cast<std::int64_t>(std::ldexp(fraction, 53)), exponent - 53};
}

// trunc(n / a) and trunc(n * a) from their exact values. Rounding the quotient or product to a
// double first is not enough: 406 / (420 / 180.0) is just below 174 but rounds to 174.0. The
// values involved stay far inside 128 bits: |n| < 2^31, mantissa < 2^53 and, for ratios of two
// 32-bit sizes, -exponent <= 84. Only the low 32 bits of the result are kept.
std::int32_t TruncDivide(std::int32_t n, ExactDouble a)
{
    Int128 num = n;
    Int128 den = a.mantissa;
    if (a.exponent < 0)
        num *= Int128(1) << -a.exponent;
    else
        den *= Int128(1) << a.exponent;
    return static_cast<std::int32_t>(num / den);  // division truncates toward zero
}

std::int32_t TruncMultiply(std::int32_t n, ExactDouble a)
{
    Int128 product = Int128(n) * a.mantissa;
    if (a.exponent < 0)
        product /= Int128(1) << -a.exponent;
    else
        product *= Int128(1) << a.exponent;
    return static_cast<std::int32_t>(product);
}

} // namespace

DestRect DestinationRect(std::int32_t w, std::int32_t h, std::int32_t cw, std::int32_t ch, bool proportional)
{
    std::int32_t width = w;
    std::int32_t height = h;
    if (proportional && (w > cw || h > ch)) {
        if (w > 0 && h > 0) {
            const ExactDouble a = Decompose(double(w) / double(h));
            if (w > h) {
                width = cw;
                height = TruncDivide(cw, a);
                if (height > ch) {
                    height = ch;
                    width = TruncMultiply(ch, a);
                }
            } else {
                height = ch;
                width = TruncMultiply(ch, a);
                if (width > cw) {
                    width = cw;
                    height = TruncDivide(cw, a);
                }
            }
        } else {
            width = cw;
            height = ch;
        }
    }
    // The view is always centred; halving truncates toward zero, so -1 halves to 0.
    DestRect r;
    r.left = (cw - width) / 2;
    r.top = (ch - height) / 2;
    r.right = r.left + width;
    r.bottom = r.top + height;
    return r;
}

QImage ScaleNearest(const QImage& image, std::int32_t width, std::int32_t height)
{
    if (image.isNull() || width <= 0 || height <= 0)
        return {};
    const QImage source = image.convertToFormat(QImage::Format_RGB32);
    QImage target(width, height, QImage::Format_RGB32);
    std::vector<std::int32_t> columns(static_cast<std::size_t>(width));
    for (std::int32_t x = 0; x < width; ++x)
        columns[std::size_t(x)] = std::int32_t(std::int64_t(x) * source.width() / width);
    for (std::int32_t y = 0; y < height; ++y) {
        const std::int32_t sy = std::int32_t(std::int64_t(y) * source.height() / height);
        const auto* from = reinterpret_cast<const QRgb*>(source.constScanLine(sy));
        auto* to = reinterpret_cast<QRgb*>(target.scanLine(y));
        for (std::int32_t x = 0; x < width; ++x)
            to[x] = from[columns[std::size_t(x)]];
    }
    return target;
}

QImage ToQImage(const Bitmap& bitmap)
{
    if (bitmap.Empty())
        return {};
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_RGB32);
    const PixelFormat& format = bitmap.Format();
    const bool plain32 = format.bitsPerPixel == 32 && !format.bitFields;
    for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
        auto* to = reinterpret_cast<QRgb*>(image.scanLine(y));
        if (plain32) {
            // Stored as blue, green, red, 0: the bytes of 0x00RRGGBB, which Qt reads as opaque
            // once the top byte is set.
            std::memcpy(to, bitmap.Row(y), std::size_t(bitmap.Width()) * 4);
            for (std::int32_t x = 0; x < bitmap.Width(); ++x)
                to[x] |= 0xFF000000u;
        } else {
            for (std::int32_t x = 0; x < bitmap.Width(); ++x) {
                const std::uint32_t rgb = bitmap.PixelRgb(x, y);
                to[x] = qRgb(RedOf(rgb), GreenOf(rgb), BlueOf(rgb));
            }
        }
    }
    return image;
}

ImageView::ImageView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_NoMousePropagation);
}

void ImageView::LoadPicture(const std::string& path)
{
    SetPicture(ToQImage(LoadPictureFile(path)));
}

void ImageView::SetPicture(const QImage& picture)
{
    m_picture = picture;
    m_scaled = QImage();
    update();
}

void ImageView::SetProportional(bool on)
{
    m_proportional = on;
    update();
}

DestRect ImageView::PictureRect() const
{
    return DestinationRect(m_picture.width(), m_picture.height(), width(), height(), m_proportional);
}

void ImageView::paintEvent(QPaintEvent*)
{
    if (m_picture.isNull())
        return;
    const DestRect r = PictureRect();
    if (r.Width() <= 0 || r.Height() <= 0)
        return;
    QPainter painter(this);
    if (r.Width() == m_picture.width() && r.Height() == m_picture.height()) {
        painter.drawImage(QPoint(r.left, r.top), m_picture);
        return;
    }
    if (m_scaled.width() != r.Width() || m_scaled.height() != r.Height())
        m_scaled = ScaleNearest(m_picture, r.Width(), r.Height());
    painter.drawImage(QPoint(r.left, r.top), m_scaled);
}

void ImageView::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::LeftButton && OnDblClick)
        OnDblClick();
}

} // namespace kartiva
