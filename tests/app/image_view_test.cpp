// Mouse events go through the window system path, so that a move carries the buttons held.
#define QTEST_QPA_MOUSE_HANDLING

#include "app/qt/image_view.h"

#include "platform/bitmap.h"
#include "platform/bmp.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QWheelEvent>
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

// The same picture as a 32-bit bitmap, for writing to a file.
Bitmap ColumnsBitmap(int width, int height)
{
    Bitmap bitmap;
    bitmap.SetHeight(height);
    bitmap.SetWidth(width);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap.SetRawPixel(x, y, bitmap.Encode(std::uint32_t(x % 256) | std::uint32_t(y % 256) << 8 | 7u << 16));
    return bitmap;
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

    // A picture from a file is read only as far as the view shows it, and shows as the same
    // picture held whole would.
    void fileIsReadOnlyWhereShown()
    {
        QTemporaryDir dir;
        const std::string path = dir.filePath("wide.bmp").toStdString();
        SaveBmpFile(ColumnsBitmap(300, 120), path);
        const QImage whole = Columns(300, 120);

        ImageView fromFile(nullptr);
        ImageView inMemory(nullptr);
        for (ImageView* view : {&fromFile, &inMemory})
            view->resize(100, 100);
        fromFile.LoadPicture(path);
        inMemory.SetPicture(whole);
        QCOMPARE(fromFile.PictureSize(), QSize(300, 120));
        for (bool proportional : {true, false}) {
            fromFile.SetProportional(proportional);
            inMemory.SetProportional(proportional);
            QCOMPARE(fromFile.PictureRect(), inMemory.PictureRect());
            QCOMPARE(fromFile.ShownAt(), inMemory.ShownAt());
            QCOMPARE(fromFile.Shown(), inMemory.Shown());
        }
        // Fitted: 100 x 40 at top 30, every third column and row. Not fitted: the central
        // 100 x 100, the columns 100 to 199 and rows 10 to 109.
        fromFile.SetProportional(true);
        QCOMPARE(fromFile.Shown().size(), QSize(100, 40));
        QCOMPARE(fromFile.ShownAt(), QPoint(0, 30));
        QCOMPARE(fromFile.Shown().pixel(99, 39), whole.pixel(297, 117));
        fromFile.SetProportional(false);
        QCOMPARE(fromFile.Shown().size(), QSize(100, 100));
        QCOMPARE(fromFile.ShownAt(), QPoint(0, 0));
        QCOMPARE(fromFile.Shown().pixel(0, 0), whole.pixel(100, 10));
        QCOMPARE(fromFile.Shown().pixel(99, 99), whole.pixel(199, 109));

        // A file that cannot be loaded leaves the picture as it was.
        QVERIFY_THROWS_EXCEPTION(std::exception, fromFile.LoadPicture(dir.filePath("none.bmp").toStdString()));
        QVERIFY_THROWS_EXCEPTION(std::exception, fromFile.LoadPicture(dir.filePath("wide.png").toStdString()));
        QCOMPARE(fromFile.PictureSize(), QSize(300, 120));
        QCOMPARE(fromFile.Shown().pixel(0, 0), whole.pixel(100, 10));
    }

    // With the fit off, the left button drags a picture larger than the view, as far as its edges.
    void dragPansALargePictureWithTheFitOff()
    {
        ImageView view(nullptr);
        view.resize(100, 100);
        view.SetPicture(Columns(300, 120));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        auto drag = [&](QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton) {
            QTest::mousePress(&view, button, {}, from);
            QTest::mouseMove(&view, (from + to) / 2);
            QTest::mouseMove(&view, to);
            QTest::mouseRelease(&view, button, {}, to);
        };
        drag({50, 50}, {20, 50});  // fitted: nothing moves
        QCOMPARE(view.Pan(), QPoint(0, 0));

        view.SetProportional(false);
        const DestRect centred = view.PictureRect();
        drag({50, 50}, {20, 45});  // 30 left, 5 up: the picture follows
        QCOMPARE(view.Pan(), QPoint(-30, -5));
        QCOMPARE(view.PictureRect().left, centred.left - 30);
        QCOMPARE(view.Shown().pixel(0, 0), Columns(300, 120).pixel(130, 15));

        drag({50, 50}, {99, 50}, Qt::RightButton);  // only the left button drags
        QCOMPARE(view.Pan(), QPoint(-30, -5));

        // To the edges and no further. Presses lie apart, so that no two make a double-click.
        drag({10, 10}, {90, 90});
        drag({40, 20}, {99, 80});
        QCOMPARE(view.PictureRect().left, 0);
        QCOMPARE(view.PictureRect().top, 0);
        drag({90, 90}, {1, 1});  // not 0, 0: Qt Test takes a null point for the view's centre
        drag({50, 50}, {1, 1});
        drag({90, 90}, {1, 1});
        QCOMPARE(view.PictureRect().right, 100);
        QCOMPARE(view.PictureRect().bottom, 100);
        QCOMPARE(view.Shown().pixel(99, 99), Columns(300, 120).pixel(299, 119));

        // Switching the fit puts the picture back in the middle, so the rectangles stay exact.
        view.SetProportional(true);
        view.SetProportional(false);
        QCOMPARE(view.PictureRect(), centred);
    }

    // The wheel zooms in steps around the cursor up to 16 screen pixels per image pixel, each
    // image pixel a block of one color; out, no further than the fit; a double-click ends it.
    void wheelZoomsAroundTheCursor()
    {
        QTemporaryDir dir;
        const std::string path = dir.filePath("wide.bmp").toStdString();
        SaveBmpFile(ColumnsBitmap(300, 120), path);
        const QImage whole = Columns(300, 120);
        ImageView view(nullptr);
        view.resize(100, 100);
        view.LoadPicture(path);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const auto wheel = [&](QPoint at, int notches) {
            QWheelEvent event(at, view.mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(&view, &event);
        };
        const QPoint cursor(70, 40);
        const std::optional<QPoint> under = view.PixelAt(cursor);
        QVERIFY(under);
        // Zoomed out, a screen pixel covers several image pixels: the one named may move by one.
        const auto near = [](std::optional<QPoint> a, std::optional<QPoint> b) {
            return a && b && std::abs(a->x() - b->x()) <= 1 && std::abs(a->y() - b->y()) <= 1;
        };
        QCOMPARE(view.Scale(), 1.0 / 3);
        wheel(cursor, 1);
        QVERIFY(view.Zoomed());
        QCOMPARE(view.Scale(), 0.5);
        // Along a side where the picture is smaller than the view it stays in the middle, so
        // only the column under the cursor stays.
        QVERIFY(near(QPoint(view.PixelAt(cursor)->x(), under->y()), under));
        wheel(cursor, 2);
        QCOMPARE(view.Scale(), 1.0);
        const std::optional<QPoint> atOwnSize = view.PixelAt(cursor);
        wheel(cursor, 30);
        QCOMPARE(view.Scale(), 16.0);
        QVERIFY(near(view.PixelAt(cursor), atOwnSize));
        // Nearest pixels: a block of 16 x 16 screen pixels shows one image pixel.
        const DestRect r = view.PictureRect();
        const QPoint pixel = *view.PixelAt(cursor);
        const QPoint block(r.left + pixel.x() * 16, r.top + pixel.y() * 16);
        for (const QPoint offset : {QPoint(0, 0), QPoint(15, 0), QPoint(0, 15), QPoint(15, 15)}) {
            const QPoint shown = block + offset - view.ShownAt();
            QCOMPARE(view.Shown().pixel(shown), whole.pixel(pixel));
        }
        // The zoomed picture drags like a large one.
        const std::optional<QPoint> grabbed = view.PixelAt(QPoint(50, 50));
        QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(50, 50));
        QTest::mouseMove(&view, QPoint(40, 50));
        QTest::mouseMove(&view, QPoint(30, 50));
        QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(30, 50));
        QCOMPARE(view.PixelAt(QPoint(30, 50)), grabbed);
        const QPoint panned = view.Pan();

        // The next image of the same size keeps the zoom and the place; one of another size
        // starts fitted.
        view.LoadPicture(path);
        QCOMPARE(view.Scale(), 16.0);
        QCOMPARE(view.Pan(), panned);
        const std::string other = dir.filePath("other.bmp").toStdString();
        SaveBmpFile(ColumnsBitmap(200, 120), other);
        view.LoadPicture(other);
        QVERIFY(!view.Zoomed());
        view.LoadPicture(path);

        wheel(cursor, 4);
        wheel(cursor, -40);
        QCOMPARE(view.Scale(), 1.0 / 3);  // the whole picture, as fitted
        // The window's double-click switches the fit, which ends the zoom.
        wheel(cursor, 3);
        view.OnDblClick = [&view] { view.SetProportional(!view.Proportional()); };
        QTest::mouseDClick(&view, Qt::LeftButton, {}, cursor);
        QVERIFY(!view.Zoomed());
        QVERIFY(!view.Proportional());
    }

    // Zoomed out, the reduction averages: a picture of fine black and white stripes turns grey
    // instead of showing only the black or only the white ones.
    void zoomedOutPicturesAreSmoothed()
    {
        QImage stripes(400, 400, QImage::Format_RGB32);
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 400; ++x)
                stripes.setPixel(x, y, x % 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        ImageView view(nullptr);
        view.resize(100, 100);
        view.SetPicture(stripes);
        view.ZoomStep(QPoint(50, 50), true);  // 1/3: still reduced
        QCOMPARE(view.Scale(), 1.0 / 3);
        const QRgb middle = view.Shown().pixel(view.Shown().width() / 2, view.Shown().height() / 2);
        QVERIFY2(qRed(middle) > 60 && qRed(middle) < 200, qPrintable(QString::number(qRed(middle))));
    }
};

QTEST_MAIN(ImageViewTest)
#include "image_view_test.moc"
