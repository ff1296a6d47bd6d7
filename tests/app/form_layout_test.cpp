/*
 * Checks the window sizing and form placement rules against a table of screens, using Qt Test's
 * data-driven rows. AskedWindowSize takes only the screen height, and its result goes into
 * PlaceForm together with the screen size and the designed lefts 3 and 456. Separate slots pin
 * integer truncation, 16-bit wrap-around, and that the placement follows the granted size.
 */
#include "app/rules/form_layout.h"

#include <QTest>

using namespace kartiva;

class FormLayoutTest : public QObject {
    Q_OBJECT

private slots:
    // Designed lefts: marcoIMG 3, RST_base 456; the system grants the size asked for.
    void screens_data()
    {
        QTest::addColumn<int>("screenWidth");
        QTest::addColumn<int>("screenHeight");
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<int>("windowHeight");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("frameSide");
        QTest::addColumn<int>("imageSide");
        QTest::addColumn<int>("shift");

        // Traced: height 768 - 40 = 728 and width 728 + 150 = 878; left (1024 - 878) / 2 = 73, top
        // (768 - 28 - 728) / 2 = 6, frameSide 728 - 30 = 698, imageSide 694, shift 3 + 698 + 25 -
        // 456 = 270.
        QTest::newRow("1024x768") << 1024 << 768 << 878 << 728 << 73 << 6 << 698 << 694 << 270;
        QTest::newRow("800x600") << 800 << 600 << 710 << 560 << 45 << 6 << 530 << 526 << 102;
        QTest::newRow("1920x1080") << 1920 << 1080 << 1190 << 1040 << 365 << 6 << 1010 << 1006 << 582;
        QTest::newRow("640x480, column moves left") << 640 << 480 << 590 << 440 << 25 << 6 << 410 << 406 << -18;
        QTest::newRow("768x1024, left halves toward zero") << 768 << 1024 << 1134 << 984 << -183 << 6 << 954 << 950 << 526;
        // 230 - 40 = 190 is lifted to the floor of 200, which gives width 350 and top (230 - 28 -
        // 200) / 2 = 1.
        QTest::newRow("320x230, height floor 200") << 320 << 230 << 350 << 200 << -15 << 1 << 170 << 166 << -258;
        QTest::newRow("498 tall: shift 0") << 800 << 498 << 608 << 458 << 96 << 6 << 428 << 424 << 0;
    }

    void screens()
    {
        QFETCH(int, screenWidth);
        QFETCH(int, screenHeight);
        QFETCH(int, windowWidth);
        QFETCH(int, windowHeight);

        const OuterSize asked = AskedWindowSize(screenHeight);
        QCOMPARE(asked.width, windowWidth);
        QCOMPARE(asked.height, windowHeight);

        const FormPlacement p = PlaceForm(screenWidth, screenHeight, asked.width, asked.height, 3, 456);
        QTEST(p.left, "left");
        QTEST(p.top, "top");
        QTEST(p.frameSide, "frameSide");
        QTEST(p.imageSide, "imageSide");
        QTEST(p.shift, "shift");
        // On every screen, shift moves the 456 column to 25 pixels past the frame's right edge at
        // 3 + frameSide.
        QCOMPARE(456 + p.shift, 3 + p.frameSide + 25);
    }

    void halvingTruncatesTowardZero()
    {
        // 227 - 28 - 200 = -1 halves to 0, not -1.
        QCOMPARE(PlaceForm(320, 227, 350, 200, 3, 456).top, 0);
        QCOMPARE(PlaceForm(320, 227, 350, 200, 3, 456).left, -15);
    }

    void sizesWrapAsSixteenBitQuantities()
    {
        // A screen under 40 pixels wraps to a large height instead of the floor of 200.
        QCOMPARE(AskedWindowSize(30).height, 65526);
        // A granted height under 30 wraps the frame side around too.
        QCOMPARE(PlaceForm(800, 600, 200, 20, 3, 456).frameSide, 65526);
    }

    void grantedSizeDecides()
    {
        // The system gives 500 instead of the 728 asked for: everything follows what it gave.
        const FormPlacement p = PlaceForm(1024, 768, 878, 500, 3, 456);
        QCOMPARE(p.top, 120);
        QCOMPARE(p.frameSide, 470);
        QCOMPARE(p.shift, 42);
    }
};

QTEST_APPLESS_MAIN(FormLayoutTest)
#include "form_layout_test.moc"
