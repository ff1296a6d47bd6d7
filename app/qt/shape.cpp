#include "shape.h"

#include "dialogs.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kartiva {

Shape::Shape(QWidget* parent, TColor brushColor) : QWidget(parent), m_brushColor(brushColor)
{
    setAttribute(Qt::WA_NoMousePropagation);
}

void Shape::SetBrushColor(TColor color)
{
    m_brushColor = color;
    update();
}

void Shape::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Drawn in the window's device pixels. At 125 % or 150 % a shape's edge falls inside a device
    // pixel, which Qt may leave out of the shape's clip: a one-pixel outline drawn there vanishes.
    // The shape covers the device pixels that lie wholly inside it, and its outline is their
    // outer ring, as wide as the scale in whole pixels.
    const qreal ratio = devicePixelRatioF();
    const QPointF origin = QPointF(mapTo(window(), QPoint(0, 0))) * ratio;
    const int left = int(std::ceil(origin.x() - 1e-9));
    const int top = int(std::ceil(origin.y() - 1e-9));
    const int right = int(std::floor(origin.x() + width() * ratio + 1e-9));
    const int bottom = int(std::floor(origin.y() + height() * ratio + 1e-9));
    if (right <= left || bottom <= top)
        return;
    painter.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio).translate(-origin.x(), -origin.y()));
    const QRectF box(left, top, right - left, bottom - top);
    painter.fillRect(box, ToQColor(m_brushColor));
    const qreal pen = std::min<qreal>(std::max(1, int(ratio)), std::min(box.width(), box.height()) / 2);
    painter.fillRect(QRectF(box.left(), box.top(), box.width(), pen), Qt::black);
    painter.fillRect(QRectF(box.left(), box.bottom() - pen, box.width(), pen), Qt::black);
    painter.fillRect(QRectF(box.left(), box.top(), pen, box.height()), Qt::black);
    painter.fillRect(QRectF(box.right() - pen, box.top(), pen, box.height()), Qt::black);
}

void Shape::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

} // namespace kartiva
