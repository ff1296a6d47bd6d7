// The live preview never stalls, on a real X display (tests/app/under_x11.sh starts one): while
// a large raster is painted, the screen is grabbed again and again, and the rows on it are never
// more than 100 ms behind the rows the renderer has handed over. A rendering that then fails
// leaves the picture shown before, not its partial rows.

#include "app/qt/application.h"
#include "app/qt/main_form.h"
#include "app/qt/preview_layer.h"
#include "fake_dialogs.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace kartiva;

namespace {

constexpr double kMostBehindMs = 100;

// A byte raster whose every cell is 255, black on the window's ramp, written as text: its
// numbers take the renderer far longer per byte of file than binary cells do, so that the
// renderer is kept busy for several times kMostBehindMs after the preview's rows without a
// file of hundreds of megabytes. A binary one had the renderer through all of its rows 100 ms
// after the preview's, leaving no moment after the last row to look at.
QString WriteRaster(const QTemporaryDir& dir, int columns, int rows)
{
    QFile rdc(dir.filePath("big.rdc"));
    if (!rdc.open(QIODevice::WriteOnly))
        return {};
    rdc.write(QStringLiteral("file format : IDRISI Raster A.1\nfile title  : \ndata type   : byte\nfile type   : ascii\n"
                             "columns     : %1\nrows        : %2\nref. system : plane\nref. units  : m\n"
                             "unit dist.  : 1\nmin. X      : 0\nmax. X      : %1\nmin. Y      : 0\nmax. Y      : %2\n"
                             "pos'n error : unknown\nresolution  : 1\nmin. value  : 0\nmax. value  : 255\n")
                  .arg(columns)
                  .arg(rows)
                  .toLatin1());
    QFile rst(dir.filePath("big.rst"));
    if (!rst.open(QIODevice::WriteOnly))
        return {};
    QByteArray row = QByteArray("255 ").repeated(columns);
    row.back() = '\n';
    for (int y = 0; y < rows; ++y)
        rst.write(row);
    return rdc.fileName();
}

} // namespace

class PreviewFlushTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            QSKIP("needs an X display: run through tests/app/under_x11.sh");
        SetUpApplication();
    }

    void screenFollowsTheRendererAndAFailureRestoresThePicture()
    {
        QTemporaryDir dir;
        // Tall, so that the renderer goes on long after the preview's last row.
        const int columns = 2000;
        const int tall = 6000;
        const QString rdc = WriteRaster(dir, columns, tall);
        QVERIFY(!rdc.isEmpty());

        FakeDialogs dialogs;
        TmainForm form(dialogs);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form, 20000));
        QTest::qWait(300);

        // One column of the frame's inside, in screen coordinates: black where the preview has
        // painted a row, the frame's white elsewhere.
        const QRect frame = form.marcoIMG->geometry();
        const QPoint top = form.mapToGlobal(QPoint(frame.left() + 12, frame.top() + 2));
        const int rows = frame.height() - 4;
        struct Grab {
            double ms;
            int lastRow;
        };
        std::vector<Grab> grabs;
        QTimer grabber;
        grabber.setInterval(15);
        connect(&grabber, &QTimer::timeout, &form, [&] {
            const PreviewLayer& preview = form.Preview();
            if (!preview.isVisible())
                return;
            const double ms = preview.Elapsed();
            const QImage column = QGuiApplication::primaryScreen()->grabWindow(0, top.x(), top.y(), 1, rows).toImage();
            int last = -1;
            for (int y = 0; y < column.height(); ++y)
                if (qGray(column.pixel(0, y)) < 64)
                    last = y;
            grabs.push_back({ms, last});
        });
        grabber.start();
        dialogs.fileAnswers = {rdc};
        QTest::mouseClick(form.cmd_RST, Qt::LeftButton);
        grabber.stop();
        QVERIFY2(dialogs.errors.empty(), dialogs.errors.empty() ? "" : qPrintable(dialogs.errors[0].text));

        const std::vector<PreviewLayer::RowArrival> arrivals = form.Preview().Arrivals();
        QVERIFY(!arrivals.empty());
        const double lastArrival = arrivals.back().ms;
        int afterLastRow = 0;
        for (const Grab& grab : grabs) {
            // The rows that had arrived kMostBehindMs before the grab began must be on the screen.
            int due = -1;
            for (const PreviewLayer::RowArrival& row : arrivals)
                if (row.ms <= grab.ms - kMostBehindMs)
                    due = row.y - frame.top() - 2;
            QVERIFY2(grab.lastRow >= due, qPrintable(QStringLiteral("at %1 ms the screen showed row %2, the renderer had "
                                                                    "handed over row %3 by %4 ms")
                                                         .arg(grab.ms)
                                                         .arg(grab.lastRow)
                                                         .arg(due)
                                                         .arg(grab.ms - kMostBehindMs)));
            afterLastRow += grab.ms > lastArrival + kMostBehindMs;
        }
        // The check covered the moments after the last row too, while the renderer went on.
        QVERIFY2(afterLastRow >= 1, qPrintable(QStringLiteral("%1 grabs after the last row").arg(afterLastRow)));

        // A data file cut short: the rendering fails part-way, and the view shows image 1 again.
        QTest::qWait(300);
        const QImage before = QGuiApplication::primaryScreen()->grabWindow(0, top.x(), top.y(), 1, rows).toImage();
        QVERIFY(QFile::resize(dir.filePath("big.rst"), qint64(columns) * 4 * 200));
        dialogs.fileAnswers = {rdc};
        form.SetOptions([] {
            CommandOptions options;
            options.range = *ParseRangeText("0:510");  // grey, where image 1 is black
            return options;
        }());
        QTest::mouseClick(form.cmd_RST, Qt::LeftButton);
        QCOMPARE(dialogs.errors.size(), std::size_t(1));
        QTest::qWait(300);
        const QImage after = QGuiApplication::primaryScreen()->grabWindow(0, top.x(), top.y(), 1, rows).toImage();
        QCOMPARE(after, before);
    }
};

QTEST_MAIN(PreviewFlushTest)
#include "preview_flush_x11.moc"
