/*
 * A Qt widget painted as a rectangle filled with its brush colour and outlined in black; its
 * clicks and double-clicks stay with it instead of reaching its parent.
 */
#include "shape.h"

#include "dialogs.h"

#include <QMouseEvent>
#include <QPainter>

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
    painter.fillRect(rect(), ToQColor(m_brushColor));
    painter.setPen(QPen(Qt::black, 0));
    painter.setBrush(Qt::NoBrush);
    // Width minus one and height minus one keep the right and bottom outline inside the widget.
    painter.drawRect(0, 0, width() - 1, height() - 1);
}

void Shape::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

} // namespace kartiva
