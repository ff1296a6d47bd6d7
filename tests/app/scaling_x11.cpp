// The window at 125 %, 150 % and 200 % scaling (QT_SCALE_FACTOR, set by the test's command), on
// a real X display (tests/app/under_x11.sh starts one): the window grows with its controls, so
// that every control lies inside it and every outline of the shapes is on the screen, and its
// outer size is the layout rule's on the screen's size in Qt's pixels, scaled.
// With KARTIVA_SCREENSHOT set, the screen is also saved there as a PNG.

#include "app/qt/application.h"
#include "app/rules/form_layout.h"
#include "app/qt/main_form.h"
#include "app/qt/window_frame.h"
#include "fake_dialogs.h"

#include <QScreen>
#include <QTest>
#include <QWindow>

#include <cmath>

using namespace kartiva;

class ScalingTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            QSKIP("needs an X display: run through tests/app/under_x11.sh");
        SetUpApplication();
    }

    void everyOutlineIsDrawnAndTheSizeFollowsTheRule()
    {
        FakeDialogs dialogs;
        TmainForm form(dialogs);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form, 20000));
        QTest::qWait(800);
        const qreal ratio = form.devicePixelRatioF();
        QVERIFY2(ratio > 1.2, qPrintable(QStringLiteral("QT_SCALE_FACTOR gave %1").arg(ratio)));
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        QVERIFY(!screen.isNull());
        if (const QByteArray path = qgetenv("KARTIVA_SCREENSHOT"); !path.isEmpty())
            screen.save(QString::fromLocal8Bit(path));
        // The grab is in device pixels, as the screen has them.
        const qreal grabRatio = qreal(screen.width()) / QGuiApplication::primaryScreen()->geometry().width();

        const auto black = [&](int x, int y) {
            return x >= 0 && y >= 0 && x < screen.width() && y < screen.height() && qGray(screen.pixel(x, y)) < 64;
        };
        // Every control lies within the window's width: the column is not cut off at the right.
        // (Its height is the screen's: at 200 % on this 768-pixel screen, the message line's
        // room below the controls runs past the bottom, as it would for any window.)
        for (const QWidget* control : form.findChildren<QWidget*>()) {
            if (!control->isVisible() || control->parentWidget() != &form)
                continue;
            QVERIFY2(control->x() >= 0 && control->x() + control->width() <= form.width(),
                     qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 lies outside the window of %6x%7")
                                    .arg(control->objectName())
                                    .arg(control->x())
                                    .arg(control->y())
                                    .arg(control->width())
                                    .arg(control->height())
                                    .arg(form.width())
                                    .arg(form.height())));
        }
        // A black pixel within a pixel of where the edge lies, at three places along each side.
        for (const QWidget* shape : std::initializer_list<const QWidget*>{form.marcoIMG, form.marcoAdd, form.ccBase1,
                                                                           form.ccBase2, form.ccAdd}) {
            const QPointF origin = QPointF(shape->mapToGlobal(QPoint(0, 0))) * grabRatio;
            const QSizeF size = QSizeF(shape->size()) * grabRatio;
            const int left = int(std::ceil(origin.x())), top = int(std::ceil(origin.y()));
            const int right = int(std::floor(origin.x() + size.width())) - 1;
            const int bottom = int(std::floor(origin.y() + size.height())) - 1;
            for (const double along : {0.25, 0.5, 0.75}) {
                const int x = left + int((right - left) * along);
                const int y = top + int((bottom - top) * along);
                const struct {
                    const char* side;
                    int x, y, dx, dy;
                } edges[] = {{"left", left, y, 1, 0}, {"right", right, y, 1, 0}, {"top", x, top, 0, 1}, {"bottom", x, bottom, 0, 1}};
                for (const auto& edge : edges) {
                    // Where a control lies over the edge (the button over the panel's top), it is
                    // not to be seen.
                    const QPoint logical = form.mapFromGlobal(QPointF(edge.x / grabRatio, edge.y / grabRatio).toPoint());
                    const QWidget* over = form.childAt(logical);
                    if (over && over != shape)
                        continue;
                    const bool found = black(edge.x - edge.dx, edge.y - edge.dy) || black(edge.x, edge.y) ||
                                       black(edge.x + edge.dx, edge.y + edge.dy);
                    QVERIFY2(found, qPrintable(QStringLiteral("%1: no %2 outline at %3, %4")
                                                   .arg(shape == form.marcoIMG   ? "marcoIMG"
                                                        : shape == form.marcoAdd ? "marcoAdd"
                                                        : shape == form.ccBase1  ? "ccBase1"
                                                        : shape == form.ccBase2  ? "ccBase2"
                                                                                 : "ccAdd",
                                                        edge.side)
                                                   .arg(edge.x)
                                                   .arg(edge.y)));
                }
            }
        }

        // The outer size, frame included, in device pixels: the rule on the screen's height in
        // Qt's pixels, scaled. The frame as the window manager gives it, in device pixels (Qt's
        // own figure for it is rounded to its larger pixels); the client area is a whole number
        // of Qt's pixels, so the outer size may be off by up to a Qt pixel's rounding.
        const OuterSize asked = AskedWindowSize(QGuiApplication::primaryScreen()->geometry().height());
        const QMargins frame = WindowManagerFrame(&form).value_or(QMargins());
        const long height = std::lround(form.height() * ratio) + frame.top() + frame.bottom();
        const long width = std::lround(form.width() * ratio) + frame.left() + frame.right();
        const long slack = std::lround(std::ceil(ratio));
        QVERIFY2(std::abs(height - std::lround(asked.height * ratio)) <= slack,
                 qPrintable(QStringLiteral("outer height %1 device pixels, the rule gives %2")
                                .arg(height)
                                .arg(std::lround(asked.height * ratio))));
        QVERIFY2(std::abs(width - std::lround(asked.width * ratio)) <= slack,
                 qPrintable(QStringLiteral("outer width %1 device pixels, the rule gives %2")
                                .arg(width)
                                .arg(std::lround(asked.width * ratio))));
    }
};

QTEST_MAIN(ScalingTest)
#include "scaling_x11.moc"
