// The window on a real X display (tests/app/under_x11.sh starts one, with openbox or with no
// window manager): the outer window, frame included, must sit where the layout at creation puts
// it, whatever frame the window manager draws around it.

#include "app/qt/application.h"
#include "app/qt/main_form.h"
#include "fake_dialogs.h"

#include <QLabel>
#include <QCheckBox>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

using namespace kartiva;

namespace {

// The frame as the window manager publishes it on the window (left, right, top, bottom), read
// with xprop, apart from what Qt makes of it; none without a window manager.
QMargins FrameExtents(WId window)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), QStringLiteral("_NET_FRAME_EXTENTS")});
    if (!xprop.waitForFinished(5000))
        return {};
    const QString out = QString::fromLocal8Bit(xprop.readAllStandardOutput());
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)")).match(out);
    if (!m.hasMatch())
        return {};
    return QMargins(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(2).toInt(), m.captured(4).toInt());
}

} // namespace

class WindowFrameTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            QSKIP("needs an X display: run through tests/app/under_x11.sh");
        SetUpApplication();
    }

    void outerWindowSitsAtItsPlaceWithTheFrameAround()
    {
        QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1024, 768));
        const bool withWindowManager = qgetenv("KARTIVA_WM") == "openbox";
        FakeDialogs dialogs;
        TmainForm form(dialogs);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form, 20000));

        QMargins extents;
        if (withWindowManager) {
            QTRY_VERIFY_WITH_TIMEOUT(!(extents = FrameExtents(form.winId())).isNull(), 20000);
            QVERIFY(extents.top() > extents.bottom());  // a title bar
        }
        // On a 1024 x 768 screen the outer window is 878 x 728 at 73, 6: the client area is what
        // the frame leaves of it.
        const QRect client(73 + extents.left(), 6 + extents.top(), 878 - extents.left() - extents.right(),
                           728 - extents.top() - extents.bottom());
        QTRY_COMPARE_WITH_TIMEOUT(QRect(form.mapToGlobal(QPoint(0, 0)), form.size()), client, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(form.frameGeometry(), QRect(73, 6, 878, 728), 20000);
        // The layout keeps what it made of the outer size.
        QCOMPARE(form.marcoIMG->geometry(), QRect(3, 3, 698, 698));
        QCOMPARE(form.Image1->geometry(), QRect(5, 5, 694, 694));
        QCOMPARE(form.RST_base->x(), 726);

        // On the screen itself, the labels and the check box show silver around their captions.
        QTest::qWait(200);
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        for (QWidget* onPanel : std::initializer_list<QWidget*>{form.Label1, form.Label2, form.Label3, form.ckText}) {
            const QPoint corner = onPanel->mapToGlobal(QPoint(0, 0));
            QCOMPARE(screen.pixel(corner), qRgb(192, 192, 192));
        }
    }
};

QTEST_MAIN(WindowFrameTest)
#include "window_frame_x11.moc"
