#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

namespace kartiva {

class Bitmap;

// Where a picture of w x h pixels is drawn in a view of cw x ch pixels, the picture centred.
// Right and bottom are exclusive. With proportional on, a picture larger than the view in either
// direction is shrunk to fit, keeping its aspect ratio; otherwise it keeps its own size (and a
// larger one is cut at the view's edges).
struct DestRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    std::int32_t Width() const { return right - left; }
    std::int32_t Height() const { return bottom - top; }
    bool operator==(const DestRect&) const = default;
};
DestRect DestinationRect(std::int32_t w, std::int32_t h, std::int32_t cw, std::int32_t ch, bool proportional);

// A copy of image at width x height made by dropping (or repeating) whole rows and columns:
// each target pixel takes the source pixel that its position maps onto, nothing averaged.
QImage ScaleNearest(const QImage& image, std::int32_t width, std::int32_t height);

// The bitmap as a 32-bit Qt image (empty bitmap: null image).
QImage ToQImage(const Bitmap& bitmap);

// The image view: shows its picture in the destination rectangle above. Without a picture it
// draws nothing, so what lies under it shows through.
class ImageView : public QWidget {
public:
    explicit ImageView(QWidget* parent);

    // Loads the picture from a file by its extension. On failure the error passes to the caller
    // and the view keeps its picture.
    void LoadPicture(const std::string& path);
    void SetPicture(const QImage& picture);
    const QImage& Picture() const { return m_picture; }

    bool Proportional() const { return m_proportional; }
    void SetProportional(bool on);

    // The rectangle that the current picture is drawn into.
    DestRect PictureRect() const;

    // Runs on a double-click with the left button.
    std::function<void()> OnDblClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QImage m_picture;
    bool m_proportional = true;
    QImage m_scaled;  // the picture at the size last drawn, when that differs from its own
};

} // namespace kartiva
