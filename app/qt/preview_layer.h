#pragma once

#include "app/rules/form_design.h"
#include "raster/renderer.h"

#include <QElapsedTimer>
#include <QImage>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <mutex>
#include <vector>

namespace kartiva {

// The live preview of a rendering: a transparent layer over the whole client area of the window
// that shows the rows as the renderer paints them, within the frame it is given.
//
// The renderer runs on a helper thread and hands its rows over here (PaintRow, on that thread);
// the window's thread shows what has arrived every kRepaintIntervalMs (Flush), whatever the
// renderer is doing meanwhile, so that the rows painted so far reach the screen within about
// that time at every moment. After Finish the layer draws nothing: its pixels stay on the screen
// until the window next repaints that area, as with pixels set straight onto the window.
// Discard instead takes them off at once, for a rendering that failed.
class PreviewLayer : public QWidget, public PreviewTarget {
public:
    static constexpr int kRepaintIntervalMs = kPreviewRepaintIntervalMs;

    // frame: the widget whose geometry bounds the preview (the frame shape marcoIMG).
    PreviewLayer(QWidget* window, const QWidget* frame);

    // Starts a preview: an empty layer the size of the window, above every control.
    void Begin();
    // Shows the rows that have arrived since the last flush; on the window's thread.
    void Flush();
    // Shows what is still pending and ends the preview.
    void Finish();
    // Ends the preview and repaints the window where it painted, so that the window shows what
    // it showed before.
    void Discard();

    Frame PreviewFrame() const override;
    void PaintRow(std::int32_t x, std::int32_t y, std::span<const std::uint32_t> rgb) override;

    // The pixels of the last preview (transparent where nothing was painted) and how often the
    // layer has been painted on the screen while a preview ran.
    const QImage& Image() const { return m_image; }
    int LivePaints() const { return m_livePaints; }

    // When each row of the last preview arrived, in the order they did: the row's y in window
    // coordinates and the milliseconds since Begin.
    struct RowArrival {
        std::int32_t y = 0;
        double ms = 0;
    };
    std::vector<RowArrival> Arrivals() const;
    // Milliseconds since the last preview began.
    double Elapsed() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QWidget* m_frame;
    QRect m_frameRect;  // the frame's geometry when the preview began
    QImage m_image;
    QRect m_pending;
    QRect m_painted;    // every pixel the preview has set
    QElapsedTimer m_sinceBegin;
    std::vector<RowArrival> m_arrivals;
    bool m_live = false;
    int m_livePaints = 0;
    // The renderer's thread writes rows and the pending area while the window's thread reads
    // them to paint.
    mutable std::mutex m_mutex;
};

} // namespace kartiva
