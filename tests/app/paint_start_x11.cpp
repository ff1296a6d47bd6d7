// The moment a rendering starts, on a real X display (tests/app/under_x11.sh starts one): the
// window has repainted where the closed dialog stood, and input that arrives while the raster
// is painted waits until the painting is over.
//
// X keeps no copy of what a closing dialog covered: the window underneath shows the dialog's
// pixels until it repaints that area. The screen is grabbed when the preview layer shows, which
// happens just before the first cell is read, and a real mouse click (xdotool) is sent to the
// X server at that same moment.

#include "app/qt/application.h"
#include "app/qt/main_form.h"
#include "app/qt/preview_layer.h"
#include "fake_dialogs.h"

#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

using namespace kartiva;

namespace {

constexpr QRgb kDialogColor = qRgb(255, 0, 255);

// Answers the raster dialog as FakeDialogs does, after showing a plain dialog of a striking
// color over the image view for a moment, as the file dialog would stand there.
class DialogOverTheView : public FakeDialogs {
public:
    QRect area; // where the dialog stood, in screen coordinates

    std::optional<QString> OpenFile(QWidget* parent, const QString& filter, const QString& fileName) override
    {
        QDialog dialog(parent, Qt::FramelessWindowHint);
        dialog.setAutoFillBackground(true);
        QPalette palette = dialog.palette();
        palette.setColor(QPalette::Window, QColor(kDialogColor));
        dialog.setPalette(palette);
        dialog.setGeometry(area);
        QTimer::singleShot(0, &dialog, [&dialog] {
            // Closed once it is on the screen, as a person would close it.
            if (QTest::qWaitForWindowExposed(&dialog, 10000))
                QTest::qWait(300);
            dialog.accept();
        });
        dialog.exec();
        return FakeDialogs::OpenFile(parent, filter, fileName);
    }
};

// A byte raster of 600 x 600 cells, enough to keep the renderer busy for a visible moment.
QString WriteRaster(const QTemporaryDir& dir)
{
    const int side = 600;
    QFile rdc(dir.filePath("big.rdc"));
    if (!rdc.open(QIODevice::WriteOnly))
        return {};
    rdc.write(QStringLiteral("file format : IDRISI Raster A.1\nfile title  : \ndata type   : byte\nfile type   : binary\n"
                             "columns     : %1\nrows        : %1\nref. system : plane\nref. units  : m\n"
                             "unit dist.  : 1\nmin. X      : 0\nmax. X      : %1\nmin. Y      : 0\nmax. Y      : %1\n"
                             "pos'n error : unknown\nresolution  : 1\nmin. value  : 0\nmax. value  : 255\n")
                  .arg(side)
                  .toLatin1());
    QFile rst(dir.filePath("big.rst"));
    if (!rst.open(QIODevice::WriteOnly))
        return {};
    QByteArray cells(side * side, '\0');
    for (int i = 0; i < cells.size(); ++i)
        cells[i] = char(i % side * 255 / side);
    rst.write(cells);
    return rdc.fileName();
}

// Watches the whole program's events: when the preview layer shows, grabs the screen and sends
// a click through the X server; counts the input events delivered while the handler runs.
class PaintStartWatch : public QObject {
public:
    const QWidget* layer = nullptr;
    QPoint clickAt;              // in screen coordinates
    bool handlerRunning = false; // the "..." click's handler has not returned yet
    bool painting = false;       // the preview has shown and the handler has not returned
    QImage screenAtStart;
    QString clickProblem;
    int inputWhilePainting = 0;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (painting && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
                         type == QEvent::KeyPress || type == QEvent::KeyRelease))
            ++inputWhilePainting;
        if (handlerRunning && !painting && type == QEvent::Show && watched == layer) {
            painting = true;
            screenAtStart = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            QProcess xdotool;
            xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(clickAt.x()),
                                                      QString::number(clickAt.y()), QStringLiteral("click"), QStringLiteral("1")});
            if (!xdotool.waitForFinished(10000) || xdotool.exitCode() != 0)
                clickProblem = QStringLiteral("xdotool failed: ") + QString::fromLocal8Bit(xdotool.readAllStandardError());
            // Time for the X server to hand the click to the program's connection.
            QThread::msleep(200);
        }
        return false;
    }
};

} // namespace

class PaintStartTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            QSKIP("needs an X display: run through tests/app/under_x11.sh");
        SetUpApplication();
    }

    void closedDialogIsGoneAndInputWaitsWhilePainting()
    {
        QTemporaryDir dir;
        const QString rdc = WriteRaster(dir);
        QVERIFY(!rdc.isEmpty());

        DialogOverTheView dialogs;
        TmainForm form(dialogs);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form, 20000));
        QTest::qWait(300);
        dialogs.area = QRect(form.Image1->mapToGlobal(QPoint(60, 60)), QSize(400, 300));
        dialogs.fileAnswers = {rdc};

        PaintStartWatch watch;
        watch.layer = &form.Preview();
        watch.clickAt = form.ckText->mapToGlobal(QPoint(8, form.ckText->height() / 2));
        QVERIFY(!form.ckText->isChecked());
        qApp->installEventFilter(&watch);
        watch.handlerRunning = true;
        QTest::mouseClick(form.cmd_RST, Qt::LeftButton);
        watch.handlerRunning = false;
        watch.painting = false;
        QVERIFY2(dialogs.errors.empty(), dialogs.errors.empty() ? "" : qPrintable(dialogs.errors[0].text));
        QVERIFY2(watch.clickProblem.isEmpty(), qPrintable(watch.clickProblem));
        QVERIFY(!watch.screenAtStart.isNull());
        QCOMPARE(form.State().imageNo, 1);

        // Where the dialog stood, the window shows itself again before the first cell is read.
        int dialogPixels = 0;
        for (int y = dialogs.area.top(); y <= dialogs.area.bottom(); y += 4)
            for (int x = dialogs.area.left(); x <= dialogs.area.right(); x += 4)
                dialogPixels += watch.screenAtStart.pixel(x, y) == kDialogColor;
        QCOMPARE(dialogPixels, 0);

        // The click made while painting reached nothing then, and takes effect afterwards.
        QCOMPARE(watch.inputWhilePainting, 0);
        QTRY_VERIFY_WITH_TIMEOUT(form.ckText->isChecked(), 10000);
        qApp->removeEventFilter(&watch);
    }
};

QTEST_MAIN(PaintStartTest)
#include "paint_start_x11.moc"
