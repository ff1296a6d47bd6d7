/*
 * Checks SpinEdit's integer field: how its text reads as a Value, which typed characters it keeps,
 * that Enter is swallowed, how leaving it clamps the text, and how stepping stays inside
 * MinValue..MaxValue. Each slot builds its own Field, so no test sees another's text or focus.
 * SetDecimalSeparator is shared state: the one slot that changes it puts '.' back at its end.
 */
#include "app/qt/spin_edit.h"

#include "platform/number.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>

using namespace kartiva;

namespace {

// The window's size field: 1 to 20, at most 3 characters.
struct Field {
    // The window is the Qt parent of both children, so they are deleted with it when a Field goes
    // out of scope.
    QWidget window;
    SpinEdit* spin = new SpinEdit(&window);
    QLineEdit* other = new QLineEdit(&window);

    Field()
    {
        // With the range 1 to 20, the fallback Value for text that is not an integer is 1, as
        // integers_data expects.
        spin->MinValue = 1;
        spin->MaxValue = 20;
        spin->setMaxLength(3);
        spin->SetValue(1);
        spin->setGeometry(0, 0, 70, 22);
        // The second field exists only as somewhere for focus to go, so the spin field gets a
        // focus-out in leavingRewritesOutOfRangeIntegers.
        other->setGeometry(0, 30, 70, 22);
        // The window is shown and activated so that key clicks and focus changes reach the spin
        // field.
        window.show();
        window.activateWindow();
        spin->setFocus();
    }
};

} // namespace

class SpinEditTest : public QObject {
    Q_OBJECT

private slots:
    void integers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");  // 1 stands for "not an integer" (the minimum)
        QTest::newRow("digits") << "15" << 15;
        QTest::newRow("plus") << "+5" << 5;
        QTest::newRow("minus") << "-5" << -5;
        // setText goes past the clamping: Value gives 250 above MaxValue 20. The other tests show
        // clamping only on leaving or stepping.
        QTest::newRow("above range, not clamped") << "250" << 250;
        QTest::newRow("zeros") << "007" << 7;
        QTest::newRow("empty") << "" << 1;
        QTest::newRow("lone sign") << "-" << 1;
        QTest::newRow("fraction") << "1.5" << 1;
        QTest::newRow("letters") << "abc" << 1;
        // A trailing blank makes the text unreadable, but a leading one is accepted, as the next
        // row shows.
        QTest::newRow("trailing blank") << "5 " << 1;
        QTest::newRow("leading blank") << " 5" << 5;
        QTest::newRow("hexadecimal") << "$A" << 10;
    }

    void integers()
    {
        QFETCH(QString, text);
        Field field;
        // setText, not typed keys, so the typing filter of the next test does not drop any
        // character here.
        field.spin->setText(text);
        QTEST(field.spin->Value(), "value");
    }

    void typingKeepsOnlyNumberCharacters()
    {
        Field field;
        SetDecimalSeparator('.');
        field.spin->clear();
        // Only the digit survives; the letters and the blank are refused one key at a time.
        QTest::keyClicks(field.spin, "1a x");
        QCOMPARE(field.spin->text(), QStringLiteral("1"));
        QTest::keyClicks(field.spin, ".5");
        QCOMPARE(field.spin->text(), QStringLiteral("1.5"));
        QTest::keyClicks(field.spin, "9");  // at most 3 characters
        QCOMPARE(field.spin->text(), QStringLiteral("1.5"));
        QTest::keyClick(field.spin, Qt::Key_Backspace);
        QCOMPARE(field.spin->text(), QStringLiteral("1."));
        QTest::keyClicks(field.spin, ",");  // not the decimal separator here
        QCOMPARE(field.spin->text(), QStringLiteral("1."));

        SetDecimalSeparator(',');
        field.spin->clear();
        // With ',' as the separator, the final '.' is refused and the minus sign is kept.
        QTest::keyClicks(field.spin, "-2,.");
        QCOMPARE(field.spin->text(), QStringLiteral("-2,"));
        SetDecimalSeparator('.');
    }

    void enterIsDropped()
    {
        Field field;
        bool returned = false;
        connect(field.spin, &QLineEdit::returnPressed, [&] { returned = true; });
        QTest::keyClick(field.spin, Qt::Key_Return);
        QVERIFY(!returned);
    }

    void leavingRewritesOutOfRangeIntegers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("after");
        QTest::newRow("above") << "50" << "20";
        QTest::newRow("zero") << "0" << "1";
        QTest::newRow("negative") << "-5" << "1";
        QTest::newRow("in range") << "7" << "7";
        QTest::newRow("not an integer stays") << "1.5" << "1.5";
        QTest::newRow("lone sign stays") << "+" << "+";
    }

    void leavingRewritesOutOfRangeIntegers()
    {
        QFETCH(QString, typed);
        Field field;
        // Focus-out events come only in an active window, so the test waits for activation and
        // then sets the focus again.
        QVERIFY(QTest::qWaitForWindowActive(&field.window));
        field.spin->setFocus();
        field.spin->clear();
        QTest::keyClicks(field.spin, typed);
        field.other->setFocus();
        QTEST(field.spin->text(), "after");
    }

    void steppingStaysInRange()
    {
        Field field;
        // Down at the minimum 1 leaves the text at 1.
        QTest::keyClick(field.spin, Qt::Key_Down);
        QCOMPARE(field.spin->text(), QStringLiteral("1"));
        QTest::keyClick(field.spin, Qt::Key_Up);
        QCOMPARE(field.spin->text(), QStringLiteral("2"));
        field.spin->UpButton()->click();
        QCOMPARE(field.spin->Value(), 3);
        // Stepping up from 99 gives 20, not 100, because the step result is clamped to MaxValue.
        field.spin->setText("99");
        field.spin->UpButton()->click();
        QCOMPARE(field.spin->text(), QStringLiteral("20"));
        field.spin->setText("abc");  // not an integer: steps from the minimum
        field.spin->DownButton()->click();
        QCOMPARE(field.spin->text(), QStringLiteral("1"));
        field.spin->setText("abc");
        QTest::keyClick(field.spin, Qt::Key_Up);
        QCOMPARE(field.spin->text(), QStringLiteral("2"));
    }
};

QTEST_MAIN(SpinEditTest)
#include "spin_edit_test.moc"
