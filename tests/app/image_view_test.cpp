#include "app/image_view.h"

#include "platform/bitmap.h"

#include <QTest>

using namespace kartiva;

Q_DECLARE_METATYPE(kartiva::DestRect)

namespace {

QImage Columns(int width, int height)
{
    // Every column its own color: red = column number, so dropped columns can be named.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, 7));
    return image;
}

} // namespace

class ImageViewTest : public QObject {
    Q_OBJECT

private slots:
    void rectangles_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("view");
        QTest::addColumn<bool>("proportional");
        QTest::addColumn<DestRect>("expected");

        struct Row {
            const char* name;
            int w, h;
            DestRect on, off;
        };
        const Row rows694[] = {
            {"1000x500", 1000, 500, {0, 173, 694, 520}, {-153, 97, 847, 597}},
            {"500x1000", 500, 1000, {173, 0, 520, 694}, {97, -153, 597, 847}},
            {"700x300", 700, 300, {0, 198, 694, 495}, {-3, 197, 697, 497}},
            {"2000x3", 2000, 3, {0, 346, 694, 347}, {-653, 345, 1347, 348}},
            {"695x10, one wider", 695, 10, {0, 342, 694, 351}, {0, 342, 695, 352}},
            {"694x694, as large as the view", 694, 694, {0, 0, 694, 694}, {0, 0, 694, 694}},
            {"300x200, fits", 300, 200, {197, 247, 497, 447}, {197, 247, 497, 447}},
        };
        for (const Row& r : rows694) {
            QTest::addRow("694 on %s", r.name) << r.w << r.h << 694 << true << r.on;
            QTest::addRow("694 off %s", r.name) << r.w << r.h << 694 << false << r.off;
        }
        // The quotient 406 / a is just below 174 although it rounds to 174.0 as a double.
        QTest::newRow("406 on 420x180") << 420 << 180 << 406 << true << DestRect{0, 116, 406, 289};
        QTest::newRow("406 on 180x420") << 180 << 420 << 406 << true << DestRect{116, 0, 289, 406};
        QTest::newRow("406 on 2000x3, height 0") << 2000 << 3 << 406 << true << DestRect{0, 203, 406, 203};
        QTest::newRow("no picture") << 0 << 0 << 406 << true << DestRect{203, 203, 203, 203};
    }

    void rectangles()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(int, view);
        QFETCH(bool, proportional);
        QFETCH(DestRect, expected);
        const DestRect r = DestinationRect(w, h, view, view, proportional);
        QCOMPARE(QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom)),
                 QRect(QPoint(expected.left, expected.top), QPoint(expected.right, expected.bottom)));
    }

    void shrinkingDropsWholeRowsAndColumns()
    {
        const QImage shrunk = ScaleNearest(Columns(8, 4), 4, 2);
        QCOMPARE(shrunk.size(), QSize(4, 2));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x)
                QCOMPARE(shrunk.pixel(x, y), qRgb(2 * x, 2 * y, 7));  // nothing averaged
    }

    void bitmapBecomesImage()
    {
        Bitmap bitmap;
        bitmap.SetHeight(2);
        bitmap.SetWidth(3);
        bitmap.SetRawPixel(0, 0, bitmap.Encode(0x0000FF));  // red
        bitmap.SetRawPixel(2, 1, bitmap.Encode(0xFF0000));  // blue
        const QImage image = ToQImage(bitmap);
        QCOMPARE(image.size(), QSize(3, 2));
        QCOMPARE(image.pixel(0, 0), qRgb(255, 0, 0));
        QCOMPARE(image.pixel(2, 1), qRgb(0, 0, 255));
        QCOMPARE(image.pixel(1, 0), qRgb(255, 255, 255));
        QVERIFY(ToQImage(Bitmap()).isNull());
    }

    void viewDrawsIntoItsRectangle()
    {
        // A white parent stands for the frame; the view draws only inside the rectangle.
        QWidget frame;
        frame.setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, Qt::white);
        frame.setPalette(palette);
        frame.resize(20, 20);
        ImageView view(&frame);
        view.setGeometry(0, 0, 20, 20);

        view.SetPicture(Columns(40, 10));  // on: 20 x 5 at top 7, every other column
        QImage shown = frame.grab().toImage();
        QCOMPARE(shown.pixel(0, 6), qRgb(255, 255, 255));
        QCOMPARE(shown.pixel(0, 7), qRgb(0, 0, 7));
        QCOMPARE(shown.pixel(19, 11), qRgb(38, 8, 7));
        QCOMPARE(shown.pixel(19, 12), qRgb(255, 255, 255));

        view.SetProportional(false);  // off: its own size, centred, the central part shown
        shown = frame.grab().toImage();
        QCOMPARE(shown.pixel(0, 5), qRgb(10, 0, 7));
        QCOMPARE(shown.pixel(19, 14), qRgb(29, 9, 7));
        QCOMPARE(shown.pixel(0, 4), qRgb(255, 255, 255));

        view.SetPicture(QImage());
        shown = frame.grab().toImage();
        QCOMPARE(shown.pixel(10, 10), qRgb(255, 255, 255));
    }
};

QTEST_MAIN(ImageViewTest)
#include "image_view_test.moc"
