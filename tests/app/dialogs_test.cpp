#include "app/application.h"
#include "app/dialogs.h"
#include "fake_dialogs.h"
#include "platform/errors.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace kartiva;

class DialogsTest : public QObject {
    Q_OBJECT

private slots:
    void filtersListNamesOfAnyCase_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("qtFilter");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("hidden");
        QTest::newRow("raster") << "Idrisi (*.rdc)|*.RDC" << "Idrisi (*.rdc) (*.[rR][dD][cC])"
                                << QStringList{"valle.rdc", "VALLE.RDC", "a.Rdc"} << QStringList{"valle.rst", "valle.rdc.bak"};
        QTest::newRow("points") << "Text ( tab delimited ) (*.txt)|*.TXT"
                                << "Text ( tab delimited ) (*.txt) (*.[tT][xX][tT])" << QStringList{"p.txt", "P.TXT"}
                                << QStringList{"p.csv"};
        QTest::newRow("two patterns") << "Both|*.A;*.b" << "Both (*.[aA] *.[bB])" << QStringList{"x.a", "y.B"}
                                      << QStringList{"z.c"};
    }

    void filtersListNamesOfAnyCase()
    {
        QFETCH(QString, filter);
        QFETCH(QString, qtFilter);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, hidden);

        QCOMPARE(QtNameFilter(filter), qtFilter);
        // The patterns as the file dialog reads them: the last parenthesis, split at blanks.
        const QString inner = qtFilter.mid(qtFilter.lastIndexOf('(') + 1).chopped(1);
        const auto matches = [&](const QString& name) {
            for (const QString& pattern : inner.split(' '))
                if (QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern)).match(name).hasMatch())
                    return true;
            return false;
        };
        for (const QString& name : listed)
            QVERIFY2(matches(name), qPrintable(name));
        for (const QString& name : hidden)
            QVERIFY2(!matches(name), qPrintable(name));
    }

    void errorBoxMessageAddsTheFileAndConvertsAtTheEdge()
    {
        CommandError error("No quedan números de imagen libres");
        error.AttachFile("/mapas/año.rdc", 3);
        QCOMPARE(ErrorBoxMessage(error), QStringLiteral("No quedan números de imagen libres.\n/mapas/año.rdc:3"));
        QCOMPARE(ErrorBoxMessage(std::runtime_error("Done.")), QStringLiteral("Done."));
    }

    void loneCarriageReturnsShowAsLineBreaks()
    {
        QCOMPARE(MessageBoxDisplayText("   a\r b\r    c"), QStringLiteral("   a\n b\n    c"));
        QCOMPARE(MessageBoxDisplayText("a\r\nb"), QStringLiteral("a\r\nb"));
        QCOMPARE(MessageBoxDisplayText("a\r"), QStringLiteral("a\n"));
    }

    void colorDialogKeepsItsColorAndCustomsOnlyOnOk()
    {
        FakeDialogs fake;
        ColorDialog dialog(fake, nullptr);
        QCOMPARE(dialog.Color, clRed);

        fake.customColorsToSet = {0x123456, 0x654321};
        fake.colorAnswers = {std::nullopt};
        QVERIFY(!dialog.Execute());
        QCOMPARE(dialog.Color, clRed);
        QVERIFY(dialog.CustomColors.empty());

        fake.colorAnswers = {TColor(0x00FF00)};
        QVERIFY(dialog.Execute());
        QCOMPARE(dialog.Color, TColor(0x00FF00));
        QCOMPARE(dialog.CustomColors, (std::vector<TColor>{0x123456, 0x654321}));

        fake.customColorsToSet = {0x111111};
        fake.colorAnswers = {std::nullopt};
        QVERIFY(!dialog.Execute());
        QCOMPARE(fake.colorRequests.back().preset, TColor(0x00FF00));
        QCOMPARE(fake.colorRequests.back().customColors, (std::vector<TColor>{0x123456, 0x654321}));
        QCOMPARE(dialog.CustomColors, (std::vector<TColor>{0x123456, 0x654321}));
    }

    void openDialogKeepsTheLastChosenName()
    {
        FakeDialogs fake;
        OpenDialog dialog(fake, nullptr);
        fake.fileAnswers = {QStringLiteral("/data/a.rdc"), std::nullopt};
        QVERIFY(dialog.Execute());
        QCOMPARE(dialog.FileName, QStringLiteral("/data/a.rdc"));
        QVERIFY(!dialog.Execute());
        QCOMPARE(fake.filePresets.back(), QStringLiteral("/data/a.rdc"));
        QCOMPARE(dialog.FileName, QStringLiteral("/data/a.rdc"));
    }

    // The real points dialog, as a person meets it after opening a raster: in the raster's
    // folder, listing the points files of any case, its name box empty; a full path typed there
    // opens with Enter.
    void pointsDialogAfterARaster()
    {
        QTemporaryDir dir;
        for (const char* name : {"valle.rdc", "valle.rst", "a.txt", "B.TXT"}) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QString filter = QStringLiteral("Text ( tab delimited ) (*.txt)|*.TXT");
        QVERIFY(MatchesFilter(filter, dir.filePath("B.TXT")));
        QVERIFY(!MatchesFilter(filter, dir.filePath("valle.rdc")));

        QStringList listed;
        bool tookTwoEnters = false;
        QString presetName;
        QString shownFolder;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            shownFolder = dialog->directory().absolutePath();
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            presetName = name->text();
            auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
            QVERIFY(list);
            QTRY_VERIFY(list->model()->rowCount(list->rootIndex()) > 0);
            for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row)
                listed << list->model()->index(row, 0, list->rootIndex()).data().toString();
            name->setFocus();
            QTest::keyClicks(name, dir.filePath("B.TXT"));
            QTest::keyClick(name, Qt::Key_Return);
            if (dialog->isVisible()) {
                tookTwoEnters = true;
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            }
        });
        QtDialogs dialogs;
        const std::optional<QString> chosen = dialogs.OpenFile(nullptr, filter, dir.filePath("valle.rdc"));
        QCOMPARE(shownFolder, QDir(dir.path()).absolutePath());
        QCOMPARE(presetName, QString());
        listed.sort();
        QCOMPARE(listed, (QStringList{"B.TXT", "a.txt"}));
        QVERIFY(chosen);
        QCOMPARE(*chosen, dir.filePath("B.TXT"));
        QVERIFY(!tookTwoEnters);
    }

    void colorConversion()
    {
        QCOMPARE(ToQColor(clRed), QColor(255, 0, 0));
        QCOMPARE(ToQColor(TColor(0x00BB8844)), QColor(0x44, 0x88, 0xBB));
        QCOMPARE(ToTColor(QColor(0x44, 0x88, 0xBB)), TColor(0x00BB8844));
    }
};

QTEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
