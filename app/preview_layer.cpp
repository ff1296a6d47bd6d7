/*
 * Collects the renderer's rows in a window-sized image and paints them over the window while a
 * preview is live. Begin sizes and clears the image; PaintRow writes clipped rows, grows the
 * pending rectangle and flushes it by synchronous repaint once the interval has passed. Finish
 * flushes what remains and stops painting.
 */
#include "preview_layer.h"

#include "platform/color.h"

#include <QPainter>
#include <QPaintEvent>

namespace kartiva {

PreviewLayer::PreviewLayer(QWidget* window, const QWidget* frame) : QWidget(window), m_frame(frame)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void PreviewLayer::Begin()
{
    setGeometry(parentWidget()->rect());
    // Begin sets the geometry first, so the image takes the window's current size.
    m_image = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    m_image.fill(Qt::transparent);
    m_pending = QRect();
    m_live = true;
    m_livePaints = 0;
    raise();
    show();
    m_sinceRepaint.start();
}

void PreviewLayer::Finish()
{
    Flush();
    m_live = false;
}

PreviewTarget::Frame PreviewLayer::PreviewFrame() const
{
    const QRect g = m_frame->geometry();
    return {g.left(), g.top(), g.width(), g.height()};
}

void PreviewLayer::PaintRow(std::int32_t x, std::int32_t y, std::span<const std::uint32_t> rgb)
{
    // Pixels outside the window are dropped, as on a window's own canvas.
    if (y < 0 || y >= m_image.height())
        return;
    auto* line = reinterpret_cast<QRgb*>(m_image.scanLine(y));
    std::int32_t first = -1;
    std::int32_t last = -1;
    for (std::size_t i = 0; i < rgb.size(); ++i) {
        // The sum is taken in 64 bits so that x plus the index cannot overflow before the bounds
        // check.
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
    // Only the span actually written is added: x = -2 with 5 pixels gives columns 0 to 2, a 3 by 1
    // rectangle.
    m_pending |= QRect(first, y, last - first + 1, 1);
    if (m_sinceRepaint.elapsed() >= kRepaintIntervalMs)
        Flush();
}

void PreviewLayer::Flush()
{
    if (m_pending.isEmpty())
        return;
    const QRect area = m_pending;
    m_pending = QRect();
    if (isVisible())
        repaint(area);
    m_sinceRepaint.restart();
}

void PreviewLayer::paintEvent(QPaintEvent* event)
{
    if (!m_live)
        return;
    ++m_livePaints;
    QPainter painter(this);
    painter.drawImage(event->rect(), m_image, event->rect());
}

} // namespace kartiva
