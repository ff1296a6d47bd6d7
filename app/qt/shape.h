#pragma once

#include "platform/color.h"

#include <QWidget>

namespace kartiva {

// A plain rectangle over the whole widget: a black outline one pixel wide, filled with the brush
// color. The brush color is the swatches' only store of their color.
class Shape : public QWidget {
public:
    explicit Shape(QWidget* parent, TColor brushColor = clWhite);

    TColor BrushColor() const { return m_brushColor; }
    void SetBrushColor(TColor color);

protected:
    void paintEvent(QPaintEvent* event) override;
    // A double-click on a shape belongs to the shape, never to the window behind it.
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    TColor m_brushColor;
};

} // namespace kartiva
