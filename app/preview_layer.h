#pragma once

#include "raster/renderer.h"

#include <QElapsedTimer>
#include <QImage>
#include <QRect>
#include <QWidget>

namespace kartiva {

// The live preview of a rendering: a transparent layer over the whole client area of the window
// that shows the rows as the renderer paints them, within the frame it is given.
//
// The renderer runs inside a click handler and no event is processed until it ends, so the
// layer paints itself synchronously (repaint, never the event loop) every kRepaintIntervalMs
// while rows arrive, and once more when the rendering stops. Afterwards it draws nothing: its
// pixels stay on the screen until the window next repaints that area, as with pixels set
// straight onto the window.
class PreviewLayer : public QWidget, public PreviewTarget {
public:
    static constexpr int kRepaintIntervalMs = 30;

    // frame: the widget whose geometry bounds the preview (the frame shape marcoIMG).
    PreviewLayer(QWidget* window, const QWidget* frame);

    // Starts a preview: an empty layer the size of the window, above every control.
    void Begin();
    // Shows what is still pending and ends the preview.
    void Finish();

    Frame PreviewFrame() const override;
    void PaintRow(std::int32_t x, std::int32_t y, std::span<const std::uint32_t> rgb) override;

    // The pixels of the last preview (transparent where nothing was painted) and how often the
    // layer has been painted on the screen while a preview ran.
    const QImage& Image() const { return m_image; }
    int LivePaints() const { return m_livePaints; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Flush();

    const QWidget* m_frame;
    QImage m_image;
    QRect m_pending;
    QElapsedTimer m_sinceRepaint;
    bool m_live = false;
    int m_livePaints = 0;
};

} // namespace kartiva
