#include "app/qt/application.h"
#include "app/qt/dialogs.h"
#include "app/qt/main_form.h"
#include "fake_dialogs.h"
#include "support/build_paths.h"
#include "platform/errors.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QImage>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace kartiva;

namespace {

// What happened in a real open dialog that a test typed a path into.
struct TypedPath {
    bool popupShown = false;    // the name box's completion list was showing at the Enter
    bool closedByEnter = false; // one Enter closed the dialog
    QString problem;            // why the dialog could not be driven, if it could not
};

// Once the next dialog is up, types `path` into its file-name box key by key and presses Enter
// once, all through the window system as a keyboard would, so that an open completion list
// takes the keys as it would take a person's. With `popup` the Enter comes while the list of
// completions shows; without it the list is closed first with Escape. A dialog that one Enter
// does not close is cancelled, so the test goes on to report it.
void TypeIntoNextDialog(const QString& path, bool popup, TypedPath& result)
{
    QTimer::singleShot(0, [path, popup, &result] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            result.problem = QStringLiteral("no file dialog");
            if (QWidget* other = QApplication::activeModalWidget())
                other->close();
            return;
        }
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
        if (!name || !list || !name->completer()) {
            result.problem = QStringLiteral("no name box, list or completer");
            dialog->reject();
            return;
        }
        // The completions come from the same listing as the list: wait until it is read.
        if (!QTest::qWaitFor([&] { return list->model()->rowCount(list->rootIndex()) > 0; }, 10000)) {
            result.problem = QStringLiteral("the folder was never listed");
            dialog->reject();
            return;
        }
        // The keys go where a person's would: to the name box of the active dialog.
        dialog->activateWindow();
        name->setFocus();
        if (!QTest::qWaitFor([&] { return dialog->isActiveWindow() && name->hasFocus(); }, 10000)) {
            result.problem = QStringLiteral("the name box never had the keyboard focus");
            dialog->reject();
            return;
        }
        QWindow* window = dialog->windowHandle();
        // A thread reads the typed folder for the completions, and the list shows at the next
        // key once they are there: all but the last key first, then wait for the completions, so
        // that the last key brings the list up however slowly the folder was read.
        for (const QChar c : path.chopped(1))
            QTest::keyClick(window, c.toLatin1());
        if (!QTest::qWaitFor([&] { return name->completer()->completionCount() > 0; }, 20000)) {
            result.problem = QStringLiteral("no completions for the typed folder");
            dialog->reject();
            return;
        }
        QTest::keyClick(window, path.back().toLatin1());
        QWidget* completions = name->completer()->popup();
        if (popup) {
            if (!QTest::qWaitFor([&] { return completions->isVisible(); }, 10000)) {
                result.problem = QStringLiteral("no completion list showed");
                dialog->reject();
                return;
            }
        } else if (QTest::qWaitFor([&] { return completions->isVisible(); }, 2000)) {
            QTest::keyClick(window, Qt::Key_Escape);
        }
        result.popupShown = completions->isVisible();
        if (!dialog->isVisible()) {
            result.problem = QStringLiteral("the dialog closed before the Enter");
            return;
        }
        QTest::keyClick(window, Qt::Key_Return);
        result.closedByEnter = QTest::qWaitFor([&] { return !dialog->isVisible(); }, 10000);
        if (!result.closedByEnter)
            dialog->reject();
    });
}

bool SameImage(const QImage& a, const QImage& b)
{
    return a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

} // namespace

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

    // The window with Qt's own dialogs: a full path typed into the raster dialog's name box opens
    // the raster with one Enter, and one typed into the points dialog draws the points, whether
    // the name box's list of completions shows at that moment or not.
    void typedPathOpensWithOneEnter_data()
    {
        QTest::addColumn<bool>("popup");
        QTest::newRow("completion list showing") << true;
        QTest::newRow("no completion list") << false;
    }

    void typedPathOpensWithOneEnter()
    {
        QFETCH(bool, popup);
        QTemporaryDir dir;
        for (const char* ext : {".rdc", ".rst"})
            QVERIFY(QFile::copy(QString::fromStdString(test::TestDataPath("gdal/byte_4x3")) + ext, dir.filePath(QStringLiteral("byte_4x3") + ext)));
        // Two names begin alike, so that completing the typed one offers a choice.
        QVERIFY(QFile::copy(dir.filePath("byte_4x3.rdc"), dir.filePath("byte_4x3_copy.rdc")));
        {
            // One point on the cell of column 1, row 1: its first number counts cell heights from
            // min. Y, its second cell widths from min. X.
            QFile points(dir.filePath("puntos.txt"));
            QVERIFY(points.open(QIODevice::WriteOnly));
            points.write("y\tx\n4100010\t500010\n");
            QFile other(dir.filePath("puntos_2.txt"));
            QVERIFY(other.open(QIODevice::WriteOnly));
        }

        QtDialogs dialogs;
        TmainForm form(dialogs);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        TypedPath raster;
        TypeIntoNextDialog(dir.filePath("byte_4x3.rdc"), popup, raster);
        QTest::mouseClick(form.cmd_RST, Qt::LeftButton);
        QVERIFY2(raster.problem.isEmpty(), qPrintable(raster.problem));
        QCOMPARE(raster.popupShown, popup);
        QVERIFY(raster.closedByEnter);
        QCOMPARE(form.RST_base->text(), dir.filePath("byte_4x3.rdc"));
        QCOMPARE(form.State().imageNo, 1);
        QVERIFY(form.Image1->HasPicture());
        QCOMPARE(form.Image1->PictureSize(), QSize(4, 3));

        form.comboForma->setCurrentText(QStringLiteral("Cuadrado"));
        TypedPath points;
        TypeIntoNextDialog(dir.filePath("puntos.txt"), popup, points);
        QTest::mouseClick(form.cmd_add, Qt::LeftButton);
        QVERIFY2(points.problem.isEmpty(), qPrintable(points.problem));
        QCOMPARE(points.popupShown, popup);
        QVERIFY(points.closedByEnter);
        QCOMPARE(form.State().imageNo, 2);
        const QImage first(dir.filePath("byte_4x3001.bmp"));
        const QImage second(dir.filePath("byte_4x3002.bmp"));
        QCOMPARE(second.size(), QSize(4, 3));
        QVERIFY(!SameImage(first, second)); // the marker was drawn
        QVERIFY(SameImage(form.Image1->Shown(), second));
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
