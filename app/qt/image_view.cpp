#include "image_view.h"

#include "app/rules/zoom_steps.h"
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
    // The cursor read-out follows the pointer without a button held.
    setMouseTracking(true);
}

void ImageView::LoadPicture(const std::string& path)
{
    // Everything that can fail is read before anything of the view changes.
    const BmpSize size = ReadPictureSize(path);
    const QSize pictureSize(size.width, size.height);
    // The next image of the same raster shows where the last one was looked at.
    const bool keepPlace = pictureSize == m_size;
    QPoint at;
    QImage shown = keepPlace ? Sample(QString::fromStdString(path), QImage(), pictureSize, PictureRect(), m_zoom, &at)
                             : Sample(QString::fromStdString(path), QImage(), pictureSize,
                                      DestinationRect(size.width, size.height, width(), height(), m_proportional), 0, &at);
    m_path = path;
    m_memory = QImage();
    m_size = pictureSize;
    if (!keepPlace) {
        m_zoom = 0;
        m_pan = QPoint();
    }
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
    m_zoom = 0;
    ShowCurrent();
}

void ImageView::SetProportional(bool on)
{
    m_proportional = on;
    m_pan = QPoint();
    m_zoom = 0;
    ShowCurrent();
}

DestRect ImageView::BaseRect() const
{
    return ZoomedRect(m_size.width(), m_size.height(), width(), height(), m_proportional, m_zoom);
}

double ImageView::Scale() const
{
    if (m_zoom > 0)
        return m_zoom;
    const DestRect r = BaseRect();
    return m_size.width() > 0 ? double(r.Width()) / m_size.width() : 1;
}

void ImageView::ZoomStep(QPoint around, bool in)
{
    if (!HasPicture())
        return;
    const double from = Scale();
    // Zooming out stops where the whole picture shows, or at its own size for a small one.
    const DestRect fit = DestinationRect(m_size.width(), m_size.height(), width(), height(), true);
    const double smallest = std::min(1.0, double(fit.Width()) / m_size.width());
    const double to = in ? ZoomInStep(from) : ZoomOutStep(from, smallest);
    if (to == from || !(to > 0))
        return;
    const DestRect before = PictureRect();
    const double left = EdgeAfterZoom(before.left, around.x(), from, to);
    const double top = EdgeAfterZoom(before.top, around.y(), from, to);
    m_zoom = to;
    const DestRect centred = BaseRect();
    m_pan = ClampPan(QPoint(int(std::lround(left)) - centred.left, int(std::lround(top)) - centred.top));
    RunGuarded([this] { ShowCurrent(); });
}

std::optional<QPoint> ImageView::PixelAt(QPoint at) const
{
    const DestRect r = PictureRect();
    if (!HasPicture() || r.Width() <= 0 || r.Height() <= 0 || at.x() < r.left || at.x() >= r.right ||
        at.y() < r.top || at.y() >= r.bottom || !rect().contains(at))
        return std::nullopt;
    // The pixel the view shows there: the rule by which rows and columns are sampled.
    return QPoint(int(std::int64_t(at.x() - r.left) * m_size.width() / r.Width()),
                  int(std::int64_t(at.y() - r.top) * m_size.height() / r.Height()));
}

DestRect ImageView::PictureRect() const
{
    DestRect r = BaseRect();
    r.left += m_pan.x();
    r.right += m_pan.x();
    r.top += m_pan.y();
    r.bottom += m_pan.y();
    return r;
}

QImage ImageView::SampleZoomed(const QString& path, const QImage& memory, QSize size, const DestRect& r, double zoom,
                               QPoint* at) const
{
    const double s = zoom;
    const QRect visible = QRect(QPoint(r.left, r.top), QSize(r.Width(), r.Height())) & rect();
    if (visible.isEmpty())
        return {};
    // The image pixels that reach into the view, and where their edges fall on the screen.
    const auto first = [&](int from, int edge, int count) {
        return std::clamp(int(std::floor((from - edge) / s)), 0, count);
    };
    const auto end = [&](int to, int edge, int count) {
        return std::clamp(int(std::ceil((to - edge) / s)), 0, count);
    };
    const int c0 = first(visible.left(), r.left, size.width());
    const int c1 = end(visible.right() + 1, r.left, size.width());
    const int r0 = first(visible.top(), r.top, size.height());
    const int r1 = end(visible.bottom() + 1, r.top, size.height());
    const int x0 = r.left + int(std::lround(c0 * s)), x1 = r.left + int(std::lround(c1 * s));
    const int y0 = r.top + int(std::lround(r0 * s)), y1 = r.top + int(std::lround(r1 * s));
    if (c1 <= c0 || r1 <= r0 || x1 <= x0 || y1 <= y0)
        return {};
    const QRect part(c0, r0, c1 - c0, r1 - r0);
    const QSize dest(x1 - x0, y1 - y0);
    // Zoomed in, each image pixel becomes a block of screen pixels. Zoomed out, up to four image
    // pixels a side are read per screen pixel and averaged, so that thin lines and markers do
    // not flicker in and out as the zoom changes.
    QSize read = dest;
    if (s < 1) {
        const int k = std::clamp(int(1 / s), 1, 4);
        read = QSize(std::min(part.width(), dest.width() * k), std::min(part.height(), dest.height() * k));
    }
    QImage image;
    if (!path.isEmpty()) {
        image = QImage(read, QImage::Format_RGB32);
        if (image.isNull())
            throw std::bad_alloc();
        ReadPictureSampledRows(path.toStdString(), read.width(), read.height(),
                               BmpRect{part.left(), part.top(), part.width(), part.height()},
                               [&](std::int32_t y, const std::uint32_t* pixels) {
                                   auto* to = reinterpret_cast<QRgb*>(image.scanLine(y));
                                   for (int x = 0; x < read.width(); ++x)
                                       to[x] = pixels[x] | 0xFF000000u;
                               });
    } else {
        image = SampleNearest(memory, read.width(), read.height(), part);
    }
    if (read != dest)
        image = image.scaled(dest, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    *at = QPoint(x0, y0);
    return image;
}

QImage ImageView::Sample(const QString& path, const QImage& memory, QSize size, const DestRect& r, double zoom,
                         QPoint* at) const
{
    *at = QPoint();
    if (size.isEmpty() || r.Width() <= 0 || r.Height() <= 0)
        return {};
    if (zoom > 0)
        return SampleZoomed(path, memory, size, r, zoom, at);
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
    m_shown = Sample(QString::fromStdString(m_path), m_memory, m_size, PictureRect(), m_zoom, &at);
    m_shownAt = at;
    update();
}

QPoint ImageView::ClampPan(QPoint pan) const
{
    const DestRect r = BaseRect();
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
    if (event->button() != Qt::LeftButton || (m_proportional && m_zoom <= 0) || !HasPicture())
        return;
    m_dragging = true;
    m_dragStart = event->position().toPoint();
    m_panAtDragStart = m_pan;
}

void ImageView::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (OnCursor)
        OnCursor(PixelAt(event->position().toPoint()));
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

void ImageView::wheelEvent(QWheelEvent* event)
{
    event->accept();
    // A step for every notch (120 eighths of a degree); touchpads send smaller turns, which add up.
    m_wheel += event->angleDelta().y();
    const QPoint around = event->position().toPoint();
    while (m_wheel >= 120) {
        m_wheel -= 120;
        ZoomStep(around, true);
    }
    while (m_wheel <= -120) {
        m_wheel += 120;
        ZoomStep(around, false);
    }
    if (OnCursor)
        OnCursor(PixelAt(around));
}

void ImageView::leaveEvent(QEvent*)
{
    if (OnCursor)
        OnCursor(std::nullopt);
}

} // namespace kartiva
