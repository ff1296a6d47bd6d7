// The options dialog, the options kept between runs, and the parts of Qt's own dialogs that the
// window relies on: Qt's translations for the desktop's language and the error box's caption.

#include "app/qt/application.h"
#include "app/qt/dialogs.h"
#include "app/qt/options_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

using namespace kartiva;

class OptionsDialogTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Settings go to a test folder, not the user's.
        QStandardPaths::setTestModeEnabled(true);
        SetUpApplication();
    }

    void controlsShowAndGiveTheOptions()
    {
        OptionsDialog dialog(nullptr);
        QVERIFY(dialog.Options() == CommandOptions{});
        QVERIFY(dialog.rangeClassic->isChecked());
        QVERIFY(dialog.worldFiles->isChecked());

        CommandOptions options;
        options.range = *ParseRangeText("-1:62.5");
        options.noDataColor = 0x0000FF;
        options.mapCoordinates = true;
        options.worldFiles = false;
        dialog.SetOptions(options);
        QVERIFY(dialog.rangeValues->isChecked());
        QCOMPARE(dialog.rangeText->text(), QStringLiteral("-1:62.5"));
        QVERIFY(dialog.noDataOn->isChecked());
        QVERIFY(dialog.Options() == options);

        // The color button asks for a color and ticks the box; the rdc range needs no text.
        dialog.noDataOn->setChecked(false);
        dialog.PickColor = [](TColor preset) -> std::optional<TColor> { return preset == 0x0000FF ? 0x00FF00 : 0; };
        QTest::mouseClick(dialog.noDataColor, Qt::LeftButton);
        dialog.rangeRdc->setChecked(true);
        const std::optional<CommandOptions> edited = dialog.Options();
        QVERIFY(edited);
        QCOMPARE(edited->noDataColor, std::optional<TColor>(0x00FF00));
        QCOMPARE(int(edited->range.kind), int(RangeChoice::Kind::Rdc));
    }

    // OK with a range that does not read keeps the dialog open and says what it wants.
    void aBadRangeKeepsTheDialogOpen()
    {
        OptionsDialog dialog(nullptr);
        dialog.show();
        QTest::keyClicks(dialog.rangeText, "7:3");
        QVERIFY(dialog.rangeValues->isChecked());  // typing chooses the typed range
        QVERIFY(!dialog.Options());
        QTest::mouseClick(dialog.buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.problem->isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        dialog.rangeText->setText("3:7");
        QTest::mouseClick(dialog.buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void optionsAreKeptBetweenRuns()
    {
        QCOMPARE(LoadSavedOptions(), CommandOptions{});  // nothing saved yet: the defaults
        CommandOptions options;
        options.range = *ParseRangeText("rdc");
        options.noDataColor = 0x123456;
        options.mapCoordinates = true;
        options.worldFiles = false;
        SaveOptions(options);
        QVERIFY(LoadSavedOptions() == options);
        SaveOptions(CommandOptions{});
        QVERIFY(LoadSavedOptions() == CommandOptions{});
    }

    // The error box is wide enough for its whole caption beside the title bar's buttons.
    void errorBoxShowsItsWholeCaption()
    {
        QtDialogs dialogs;
        int boxWidth = 0;
        QTimer::singleShot(0, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                    boxWidth = box->width();
                    box->accept();
                }
            }
        });
        dialogs.Error(nullptr, QStringLiteral("File not found."), QString::fromUtf8(kApplicationTitle));
        const QFontMetrics title(QFontDatabase::systemFont(QFontDatabase::TitleFont));
        QVERIFY2(boxWidth > title.horizontalAdvance(QString::fromUtf8(kApplicationTitle)) + 100,
                 qPrintable(QString::number(boxWidth)));
    }

    // Last, as it turns the program's Qt texts to Spanish: a Spanish desktop gets Qt's own
    // dialogs in Spanish.
    void qtDialogsSpeakTheDesktopsLanguage()
    {
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
        SetUpApplication();
        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text().remove('&'), QStringLiteral("Cancelar"));
    }
};

QTEST_MAIN(OptionsDialogTest)
#include "options_dialog_test.moc"
