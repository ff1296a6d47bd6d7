#include "image_view.h"

#include "platform/bitmap.h"
#include "platform/picture.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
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
    return SampleNearest(image, width, height, image.rect());
}

QImage SampleNearest(const QImage& image, std::int32_t width, std::int32_t height, const QRect& source)
{
    if (image.isNull() || width <= 0 || height <= 0 || source.isEmpty())
        return {};
    const QImage from = image.convertToFormat(QImage::Format_RGB32);
    QImage target(width, height, QImage::Format_RGB32);
    std::vector<std::int32_t> columns(static_cast<std::size_t>(width));
    for (std::int32_t x = 0; x < width; ++x)
        columns[std::size_t(x)] = source.left() + std::int32_t(std::int64_t(x) * source.width() / width);
    for (std::int32_t y = 0; y < height; ++y) {
        const std::int32_t sy = source.top() + std::int32_t(std::int64_t(y) * source.height() / height);
        const auto* in = reinterpret_cast<const QRgb*>(from.constScanLine(sy));
        auto* out = reinterpret_cast<QRgb*>(target.scanLine(y));
        for (std::int32_t x = 0; x < width; ++x)
            out[x] = in[columns[std::size_t(x)]];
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
    // Everything that can fail is read before anything of the view changes.
    const BmpSize size = ReadPictureSize(path);
    const QSize pictureSize(size.width, size.height);
    QPoint at;
    QImage shown = Sample(QString::fromStdString(path), QImage(), pictureSize,
                          DestinationRect(size.width, size.height, width(), height(), m_proportional), &at);
    m_path = path;
    m_memory = QImage();
    m_size = pictureSize;
    m_pan = QPoint();
    m_shown = std::move(shown);
    m_shownAt = at;
    update();
}

void ImageView::SetPicture(const QImage& picture)
{
    m_path.clear();
    m_memory = picture.isNull() ? QImage() : picture.convertToFormat(QImage::Format_RGB32);
    m_size = m_memory.size();
    m_pan = QPoint();
    ShowCurrent();
}

void ImageView::SetProportional(bool on)
{
    m_proportional = on;
    m_pan = QPoint();
    ShowCurrent();
}

DestRect ImageView::PictureRect() const
{
    DestRect r = DestinationRect(m_size.width(), m_size.height(), width(), height(), m_proportional);
    r.left += m_pan.x();
    r.right += m_pan.x();
    r.top += m_pan.y();
    r.bottom += m_pan.y();
    return r;
}

QImage ImageView::Sample(const QString& path, const QImage& memory, QSize size, const DestRect& r, QPoint* at) const
{
    *at = QPoint();
    if (size.isEmpty() || r.Width() <= 0 || r.Height() <= 0)
        return {};
    // The part of the rectangle inside the view; a scaled picture always lies inside it.
    const QRect visible = QRect(QPoint(r.left, r.top), QSize(r.Width(), r.Height())) & rect();
    if (visible.isEmpty())
        return {};
    QSize dest;
    QRect source;
    if (r.Width() == size.width() && r.Height() == size.height()) {
        dest = visible.size();
        source = visible.translated(-r.left, -r.top);
        *at = visible.topLeft();
    } else {
        dest = QSize(r.Width(), r.Height());
        source = QRect(QPoint(0, 0), size);
        *at = QPoint(r.left, r.top);
    }
    if (!path.isEmpty()) {
        const BmpRect part{source.left(), source.top(), source.width(), source.height()};
        // Rows go straight into the view's own image, which Qt shows as opaque once the top byte
        // of each device pixel is set.
        QImage image;
        ReadPictureSampledRows(path.toStdString(), dest.width(), dest.height(), part,
                               [&](std::int32_t y, const std::uint32_t* pixels) {
                                   if (image.isNull()) {
                                       image = QImage(dest, QImage::Format_RGB32);
                                       if (image.isNull())
                                           throw std::bad_alloc();
                                   }
                                   auto* to = reinterpret_cast<QRgb*>(image.scanLine(y));
                                   for (int x = 0; x < dest.width(); ++x)
                                       to[x] = pixels[x] | 0xFF000000u;
                               });
        return image;
    }
    return SampleNearest(memory, dest.width(), dest.height(), source);
}

void ImageView::ShowCurrent()
{
    QPoint at;
    m_shown = Sample(QString::fromStdString(m_path), m_memory, m_size, PictureRect(), &at);
    m_shownAt = at;
    update();
}

QPoint ImageView::ClampPan(QPoint pan) const
{
    const DestRect r = DestinationRect(m_size.width(), m_size.height(), width(), height(), m_proportional);
    // Along a side where the picture is larger than the view, its edges may come up to the
    // view's edges but not inside them; elsewhere it stays where the rectangle puts it.
    auto clamp = [](int value, int low, int high) { return low > high ? 0 : std::clamp(value, low, high); };
    return QPoint(r.Width() > width() ? clamp(pan.x(), width() - r.right, -r.left) : 0,
                  r.Height() > height() ? clamp(pan.y(), height() - r.bottom, -r.top) : 0);
}

void ImageView::paintEvent(QPaintEvent*)
{
    if (m_shown.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(m_shownAt, m_shown);
}

void ImageView::resizeEvent(QResizeEvent*)
{
    if (HasPicture()) {
        m_pan = ClampPan(m_pan);
        RunGuarded([this] { ShowCurrent(); });
    }
}

void ImageView::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    m_dragging = false;
    if (event->button() == Qt::LeftButton && OnDblClick)
        OnDblClick();
}

void ImageView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton || m_proportional || !HasPicture())
        return;
    m_dragging = true;
    m_dragStart = event->position().toPoint();
    m_panAtDragStart = m_pan;
}

void ImageView::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (!m_dragging || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint pan = ClampPan(m_panAtDragStart + event->position().toPoint() - m_dragStart);
    if (pan == m_pan)
        return;
    m_pan = pan;
    // A picture that can no longer be read ends the drag, and the failure is reported once.
    m_dragging = false;
    RunGuarded([this] {
        ShowCurrent();
        m_dragging = true;
    });
}

void ImageView::RunGuarded(const std::function<void()>& step)
{
    if (Guard)
        Guard(step);
    else
        step();
}

void ImageView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
}

} // namespace kartiva
