/*
 * Holds a window-sized ARGB image that the renderer's thread fills row by row and the window's
 * thread paints, with every shared field behind one mutex. Begin clears the image, the pending and
 * painted areas and the arrival log and marks the layer live; PaintRow copies a row in, widens
 * both areas and logs when the row came; Flush takes the pending area and repaints it. Finish
 * flushes once more and stops painting, while Discard stops, hides and repaints the window under
 * every pixel set.
 */
#include "preview_layer.h"

#include "platform/color.h"

#include <QPainter>
#include <QPaintEvent>

namespace kartiva {

PreviewLayer::PreviewLayer(QWidget* window, const QWidget* frame) : QWidget(window), m_frame(frame)
{
    // The layer takes neither mouse nor focus, so the controls beneath keep working during a
    // preview; with no system background only what paintEvent draws covers them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void PreviewLayer::Begin()
{
    setGeometry(parentWidget()->rect());
    {
        const std::lock_guard lock(m_mutex);
        // The frame is read once, under the lock, so PreviewFrame gives the renderer the same
        // rectangle for the whole rendering even if the frame moves.
        m_frameRect = m_frame->geometry();
        m_image = QImage(size(), QImage::Format_ARGB32_Premultiplied);
        m_image.fill(Qt::transparent);
        m_pending = QRect();
        m_painted = QRect();
        m_arrivals.clear();
        m_live = true;
        m_livePaints = 0;
        m_sinceBegin.start();
    }
    raise();
    show();
}

void PreviewLayer::Finish()
{
    // Flush takes the mutex itself, so it runs before the lock here; std::mutex is not recursive.
    Flush();
    const std::lock_guard lock(m_mutex);
    m_live = false;
}

void PreviewLayer::Discard()
{
    QRect painted;
    {
        const std::lock_guard lock(m_mutex);
        m_live = false;
        m_pending = QRect();
        painted = m_painted;
    }
    hide();
    // repaint, not update, so the window shows its own pixels again before Discard returns.
    if (!painted.isEmpty())
        parentWidget()->repaint(painted);
}

PreviewTarget::Frame PreviewLayer::PreviewFrame() const
{
    const std::lock_guard lock(m_mutex);
    return {m_frameRect.left(), m_frameRect.top(), m_frameRect.width(), m_frameRect.height()};
}

void PreviewLayer::PaintRow(std::int32_t x, std::int32_t y, std::span<const std::uint32_t> rgb)
{
    const std::lock_guard lock(m_mutex);
    // Pixels outside the window are dropped, as on a window's own canvas.
    if (y < 0 || y >= m_image.height())
        return;
    // qRgb makes each pixel opaque, so painted rows cover the window fully while unpainted pixels
    // stay transparent. A row of 10 at x = -3 sets pixels 0 to 6: first = 0, last = 6, a rectangle
    // 7 wide.
    auto* line = reinterpret_cast<QRgb*>(m_image.scanLine(y));
    std::int32_t first = -1;
    std::int32_t last = -1;
    for (std::size_t i = 0; i < rgb.size(); ++i) {
        // Sums in 64 bits, so x near INT32_MAX plus the index cannot overflow.
        const std::int64_t px = std::int64_t(x) + std::int64_t(i);
        if (px < 0 || px >= m_image.width())
            continue;
        line[px] = qRgb(RedOf(rgb[i]), GreenOf(rgb[i]), BlueOf(rgb[i]));
        if (first < 0)
            first = std::int32_t(px);
        last = std::int32_t(px);
    }
    if (first < 0)
        return;
    const QRect row(first, y, last - first + 1, 1);
    m_pending |= row;
    m_painted |= row;
    m_arrivals.push_back({y, double(m_sinceBegin.nsecsElapsed()) / 1e6});
}

void PreviewLayer::Flush()
{
    QRect area;
    {
        const std::lock_guard lock(m_mutex);
        area = m_pending;
        m_pending = QRect();
    }
    // Once Discard has hidden the layer, a late flush repaints nothing.
    if (!area.isEmpty() && isVisible())
        repaint(area);
}

std::vector<PreviewLayer::RowArrival> PreviewLayer::Arrivals() const
{
    const std::lock_guard lock(m_mutex);
    return m_arrivals;
}

double PreviewLayer::Elapsed() const
{
    const std::lock_guard lock(m_mutex);
    return double(m_sinceBegin.nsecsElapsed()) / 1e6;
}

void PreviewLayer::paintEvent(QPaintEvent* event)
{
    // The lock is held while drawing, so no row changes mid-paint; the renderer's PaintRow waits
    // for the paint to end.
    const std::lock_guard lock(m_mutex);
    if (!m_live)
        return;
    ++m_livePaints;
    QPainter painter(this);
    painter.drawImage(event->rect(), m_image, event->rect());
}

} // namespace kartiva
