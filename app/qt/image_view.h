#pragma once

#include "app/rules/image_fit.h"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kartiva {

class Bitmap;

// A copy of image at width x height made by dropping (or repeating) whole rows and columns:
// each target pixel takes the source pixel that its position maps onto, nothing averaged.
QImage ScaleNearest(const QImage& image, std::int32_t width, std::int32_t height);
// The same for the part `source` of the image: target pixel (x, y) takes source pixel
// (source.left + x * source.width / width, source.top + y * source.height / height), the rule
// of ReadBmpSampledRows.
QImage SampleNearest(const QImage& image, std::int32_t width, std::int32_t height, const QRect& source);

// The bitmap as a 32-bit Qt image (empty bitmap: null image).
QImage ToQImage(const Bitmap& bitmap);

// The image view: shows its picture in the destination rectangle above. Without a picture it
// draws nothing, so what lies under it shows through.
//
// A picture loaded from a file is never held whole: the view reads the size from the file's
// headers and then only the rows and columns that it shows (an 8000 x 8000 image fitted into
// 694 x 694 pixels reads 694 rows of it). It reads again when what it shows changes: the fit
// switched, the zoom changed, or the picture dragged. With the fit off or a zoom set, and the
// picture larger than the view, dragging with the left button moves the picture within the
// view, never so far that the view shows past its edge.
//
// The wheel zooms in steps (ZoomInStep, ZoomOutStep) around the point under the cursor, up to
// kMaxZoom screen pixels per image pixel: whole image pixels when zoomed in, a smooth reduction
// when zoomed out. Switching the fit ends the zoom. A picture of the same size as the one shown
// (the next overlay of the same raster) keeps the zoom and the place it was dragged to.
class ImageView : public QWidget {
public:
    explicit ImageView(QWidget* parent);

    // Loads the picture from a file by its extension. On failure the error passes to the caller
    // and the view keeps its picture.
    void LoadPicture(const std::string& path);
    // A picture held in memory (null: no picture).
    void SetPicture(const QImage& picture);

    bool HasPicture() const { return !m_size.isEmpty(); }
    QSize PictureSize() const { return m_size; }
    // The pixels drawn at the moment, the part of the picture that lies inside the view, at the
    // size it is drawn, and where in the view they go.
    const QImage& Shown() const { return m_shown; }
    QPoint ShownAt() const { return m_shownAt; }

    bool Proportional() const { return m_proportional; }
    // Switches the fit; the picture shows from its centre again.
    void SetProportional(bool on);

    // The rectangle that the current picture is drawn into, moved by the drag.
    DestRect PictureRect() const;
    QPoint Pan() const { return m_pan; }

    // Screen pixels per image pixel at the moment, whether zoomed or fitted.
    double Scale() const;
    // True while a zoom is set (the wheel or the keys), false while the fit decides.
    bool Zoomed() const { return m_zoom > 0; }
    // One zoom step in or out, keeping the image point at `around` (view coordinates) in place.
    void ZoomStep(QPoint around, bool in);

    // The pixel of the picture under the view point `at`, if there is one.
    std::optional<QPoint> PixelAt(QPoint at) const;
    // Runs when the pointer moves over the view, with the picture's pixel under it (nothing
    // where no picture is, or once the pointer has left the view).
    std::function<void(std::optional<QPoint>)> OnCursor;

    // Runs on a double-click with the left button.
    std::function<void()> OnDblClick;
    // Runs the view's own rereading outside a command (a drag, a resize), so that the window
    // reports a failure; without it a failure passes to the caller.
    std::function<void(const std::function<void()>&)> Guard;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // The rectangle before the drag: the fit's, or the zoom's centred in the view.
    DestRect BaseRect() const;
    // What the view shows while zoomed: only the image pixels inside the view.
    QImage SampleZoomed(const QString& path, const QImage& memory, QSize size, const DestRect& r, double zoom,
                        QPoint* at) const;
    // Reads what the view shows in the rectangle r at the zoom (0: none), from the file or from
    // the picture in memory.
    QImage Sample(const QString& path, const QImage& memory, QSize size, const DestRect& r, double zoom, QPoint* at) const;
    void ShowCurrent();
    void RunGuarded(const std::function<void()>& step);
    // The drag keeps the picture over the whole view along each side where it is larger.
    QPoint ClampPan(QPoint pan) const;

    std::string m_path;  // the picture's file, when it came from one
    QImage m_memory;     // the picture, when it came from memory
    QSize m_size;
    bool m_proportional = true;
    double m_zoom = 0;  // screen pixels per image pixel; 0 while the fit decides
    int m_wheel = 0;    // wheel turn not yet taken as a step, in eighths of a degree
    QPoint m_pan;
    QImage m_shown;
    QPoint m_shownAt;
    bool m_dragging = false;
    QPoint m_dragStart;
    QPoint m_panAtDragStart;
};

} // namespace kartiva
