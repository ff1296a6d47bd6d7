// Mouse events go through the window system path, so that Qt's own dispatch (the widget under
// the pointer, the mouse held by the widget that took the press) decides who gets them.
#define QTEST_QPA_MOUSE_HANDLING

#include "app/qt/application.h"
#include "app/qt/main_form.h"
#include "app/qt/preview_layer.h"
#include "fake_dialogs.h"
#include "support/build_paths.h"

#include "app/rules/window_arguments.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QProcess>
#include <QUrl>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <cstdint>
#include <fstream>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

using namespace kartiva;

namespace {

// A raster of 3 columns and 2 rows holding 0 to 5, its maximum 5: on the ramp from white to
// black each value v gets the grey 255 - 51 v.
const char kFixtureRdc[] =
    "file format : IDRISI Raster A.1\r\n"
    "file title  : fixture\r\n"
    "data type   : integer\r\n"
    "file type   : binary\r\n"
    "columns     : 3\r\n"
    "rows        : 2\r\n"
    "ref. system : plane\r\n"
    "ref. units  : m\r\n"
    "unit dist.  : 1\r\n"
    "min. X      : 0\r\n"
    "max. X      : 3\r\n"
    "min. Y      : 0\r\n"
    "max. Y      : 2\r\n"
    "pos'n error : unknown\r\n"
    "resolution  : 1\r\n"
    "min. value  : 0\r\n"
    "max. value  : 5\r\n";

// Writes the bytes to a new or truncated file and checks every byte went out. A failing QVERIFY or
// QCOMPARE returns from this helper alone; the failure is still recorded against the calling test,
// which carries on.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Packs each value as a little-endian 16-bit word, the layout the integer fixture's data file is
// read in. For example, 5 gives the bytes 05 00 and -1 gives FF FF, so n values always make 2n
// bytes.
QByteArray Values(std::initializer_list<std::int16_t> values)
{
    QByteArray bytes;
    for (const std::int16_t v : values) {
        // The cast to unsigned 16 bits keeps negative values as their two's-complement pattern
        // before the low byte is split off; the high byte follows.
        bytes.append(char(std::uint16_t(v) & 0xFF));
        bytes.append(char(std::uint16_t(v) >> 8));
    }
    return bytes;
}

// Builds an opaque grey whose three channels all equal level, the colour a value takes on the
// white-to-black ramp.
QRgb Grey(int level) { return qRgb(level, level, level); }

} // namespace

// Drives the real main window through mouse, keyboard, drag-and-drop and direct calls, with
// FakeDialogs answering and recording every dialog. init builds a fresh window and a fresh
// temporary folder for each test function, and cleanup tears them down.
class MainFormTest : public QObject {
    Q_OBJECT

private:
    // Scripted answers and recorded requests for every dialog the form opens. The form holds a
    // reference to it, so it must outlive the form.
    std::unique_ptr<FakeDialogs> dialogs;
    // The window under test, rebuilt for each test function so that no image number, colour or
    // path carries over between tests.
    std::unique_ptr<TmainForm> form;
    // Per-test scratch folder: fixtures are written here, and the form writes its numbered images
    // beside the raster it renders.
    std::unique_ptr<QTemporaryDir> dir;

    // Writes the 3 x 2 documentation file and, unless withData is false, its data file holding 0
    // to 5; returns the .rdc path the dialogs are answered with. Each call overwrites both files.
    QString FixtureRaster(bool withData = true)
    {
        const QString rdc = dir->filePath("fixture.rdc");
        WriteFile(rdc, kFixtureRdc);
        if (withData)
            WriteFile(dir->filePath("fixture.rst"), Values({0, 1, 2, 3, 4, 5}));
        return rdc;
    }

    // A point of the client area that no control covers: the gap between the frame and the column.
    QPoint FreeArea() const { return QPoint(form->marcoIMG->geometry().right() + 12, form->height() - 20); }

    // The controls that are real input widgets. Tests expect each of them to stack above the drawn
    // shapes and labels.
    QVector<QWidget*> WindowedControls() const
    {
        return {form->cmd_add, form->comboForma, form->RST_base, form->cmd_RST, form->sTam, form->barColor, form->ckText};
    }

private slots:
    // Runs once, before any test function, so the application-wide settings checked in
    // startsAsDesigned are in place.
    void initTestCase() { SetUpApplication(); }

    // Dialogs come first because the form's constructor takes them by reference. The window is
    // shown and exposed before a test runs, so grabs, hit tests and focus behave as on screen.
    void init()
    {
        dialogs = std::make_unique<FakeDialogs>();
        form = std::make_unique<TmainForm>(*dialogs);
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        // Without an exposed window, grab() and the mouse events routed through the window system
        // would not reach the widgets.
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }

    // The form goes first, dropping its reference to dialogs before they are freed. The folder
    // goes last, after anything that might still hold files in it.
    void cleanup()
    {
        form.reset();
        dialogs.reset();
        dir.reset();
    }

    // Pins the designed look of a fresh window: captions, fonts, colours, ranges and defaults. Any
    // change to the form's initial state shows up here first.
    void startsAsDesigned()
    {
        // mainForm is a global that the form sets to itself, so it must point at the window built
        // in init.
        QCOMPARE(mainForm, form.get());
        QCOMPARE(form->windowTitle(), QStringLiteral("Kartiva - IDRISI file Editor"));
        QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("Kartiva - Editor de Archivos IDRISI"));
        QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("1.0.10.0"));
        QCOMPARE(form->windowIcon().actualSize(QSize(32, 32)), QSize(32, 32));
        QCOMPARE(form->minimumSize(), form->maximumSize());  // not resizable by dragging

        QCOMPARE(form->cmd_add->text(), QStringLiteral("Superponer Puntos"));
        QCOMPARE(form->cmd_RST->text(), QStringLiteral("..."));
        QCOMPARE(form->Label1->text(), QStringLiteral("Tamaño"));
        QCOMPARE(form->Label2->text(), QStringLiteral("Forma"));
        QCOMPARE(form->Label3->text(), QStringLiteral("Color"));
        // The three captions are bold and sit on the same silver, 192 192 192, as the panel behind
        // them.
        for (QLabel* label : {form->Label1, form->Label2, form->Label3}) {
            QVERIFY(label->font().bold());
            QCOMPARE(label->palette().color(QPalette::Window), QColor(192, 192, 192));
        }
        QCOMPARE(form->ckText->text(), QStringLiteral("     Agregar Etiquetas"));
        QVERIFY(!form->ckText->isChecked());
        QVERIFY(form->RST_base->text().isEmpty());

        QVERIFY(form->comboForma->isEditable());
        QCOMPARE(form->comboForma->count(), 4);
        const QStringList items{"Puntos", "Circulo", "Triangulo", "Cuadrado"};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(form->comboForma->itemText(i), items[i]);
        QCOMPARE(form->comboForma->currentText(), QStringLiteral("Puntos"));

        // The size field is bounded from 1 to 20, starts at 1 and takes at most three typed
        // characters.
        QCOMPARE(form->sTam->MinValue, 1);
        QCOMPARE(form->sTam->MaxValue, 20);
        QCOMPARE(form->sTam->Value(), 1);
        QCOMPARE(form->sTam->maxLength(), 3);

        // The colour slider runs from 1 to 11 and starts in the middle, at 6.
        QCOMPARE(form->barColor->minimum(), 1);
        QCOMPARE(form->barColor->maximum(), 11);
        QCOMPARE(form->barColor->value(), 6);
        QCOMPARE(form->barColor->tickPosition(), QSlider::TicksBothSides);

        QCOMPARE(form->ccBase1->BrushColor(), clWhite);
        QCOMPARE(form->ccBase2->BrushColor(), clBlack);
        QCOMPARE(form->ccAdd->BrushColor(), clRed);
        QCOMPARE(form->marcoAdd->BrushColor(), clSilver);
        QCOMPARE(form->marcoIMG->BrushColor(), clWhite);
        // The shared colour dialog starts at red. swatchDialogStartsFromItsOwnColor relies on this
        // as the first preset.
        QCOMPARE(form->ColorDialog1->Color, clRed);
        QVERIFY(form->Image1->Proportional());
        QVERIFY(!form->Image1->HasPicture());
    }

    // Typing into the editable shape box completes to the first matching item and selects the
    // completed tail. Free text is still accepted, and nothing typed is ever added as an item.
    void shapeFieldCompletesFromItsItems()
    {
        // Focus only moves within an active window, so the test waits for activation before
        // setting focus.
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        form->comboForma->setFocus();
        // Starts from an empty edit so that each sequence of keys is matched from its first
        // letter.
        form->comboForma->lineEdit()->clear();
        // Keys go where a person's keys go: to the widget with the focus, the combo box itself,
        // which hands them on to its line edit.
        QWidget* typing = QApplication::focusWidget();
        QCOMPARE(typing, form->comboForma);
        QTest::keyClicks(typing, "tri");
        QCOMPARE(form->comboForma->currentText(), QStringLiteral("Triangulo"));
        // After "tri" the box shows "Triangulo", with the untyped "angulo" selected. That is why
        // one Backspace removes just the completion.
        QCOMPARE(form->comboForma->lineEdit()->selectedText(), QStringLiteral("angulo"));
        QTest::keyClick(typing, Qt::Key_Backspace);  // deletes the completion only
        QCOMPARE(form->comboForma->currentText(), QStringLiteral("Tri"));
        form->comboForma->lineEdit()->clear();
        QTest::keyClicks(typing, "c");  // the first item with "c" ...
        QCOMPARE(form->comboForma->currentText(), QStringLiteral("Circulo"));
        QTest::keyClicks(typing, "u");  // ... until the next letter says otherwise
        QCOMPARE(form->comboForma->currentText(), QStringLiteral("Cuadrado"));
        form->comboForma->lineEdit()->clear();
        QTest::keyClicks(typing, "CIR");  // the item's own spelling, whatever the case typed
        QCOMPARE(form->comboForma->currentText(), QStringLiteral("Circulo"));
        form->comboForma->lineEdit()->clear();
        QTest::keyClicks(typing, "Estrella");  // any text may be typed
        QCOMPARE(form->comboForma->currentText(), QStringLiteral("Estrella"));
        QCOMPARE(form->comboForma->count(), 4);
    }

    // Qt paints a parent's children in the order of children(), so a later child is drawn over an
    // earlier one. The order checks below therefore assert the stacking from bottom to top.
    void shapesLabelsAndViewLieUnderTheOtherControls()
    {
        // Only the relative positions are compared, never absolute indices, so adding unrelated
        // children does not break the test.
        const QObjectList order = form->children();
        const QVector<QWidget*> below{form->marcoAdd, form->Label1, form->Label2, form->marcoIMG, form->Image1,
                                      form->Label3, form->ccAdd, form->ccBase1, form->ccBase2};
        // Each neighbouring pair must keep its order. For example, marcoAdd comes before Label1,
        // so the panel lies under its caption.
        for (qsizetype i = 1; i < below.size(); ++i)
            QVERIFY(order.indexOf(below[i - 1]) < order.indexOf(below[i]));
        // Every input control must be above the last drawn shape, ccBase2, so no shape covers a
        // control.
        for (QWidget* control : WindowedControls())
            QVERIFY(order.indexOf(form->ccBase2) < order.indexOf(control));

        // The frame's white shows through the empty view; the panel is silver with a black edge.
        const QImage shown = form->grab().toImage();
        // With no picture loaded, the view shows nothing of its own, and the frame's white is what
        // appears at its centre.
        const QPoint inView = form->Image1->geometry().center();
        QCOMPARE(shown.pixel(inView), qRgb(255, 255, 255));
        // The panel's top-left pixel is its black edge; three pixels in from the bottom-left
        // corner is its silver fill.
        QCOMPARE(shown.pixel(form->marcoAdd->geometry().topLeft()), qRgb(0, 0, 0));
        QCOMPARE(shown.pixel(form->marcoAdd->geometry().bottomLeft() + QPoint(3, -3)), qRgb(192, 192, 192));
        // The labels and the check box fill their own rectangles with silver, not the window's color.
        for (QWidget* onPanel : std::initializer_list<QWidget*>{form->Label1, form->Label2, form->Label3, form->ckText}) {
            const QRect r = onPanel->geometry();
            QCOMPARE(shown.pixel(r.topLeft()), qRgb(192, 192, 192));
            QCOMPARE(shown.pixel(r.bottomRight()), qRgb(192, 192, 192));
        }
    }

    // The window sizes and places itself from the screen size. Expectations exist only for known
    // screens, and any other screen skips the test.
    void laysItselfOutForTheScreen()
    {
        struct Screen {
            QSize size;
            QRect window;
            int frameSide;
            int shift;
        };
        // The screen that the tests are configured with (tests/app/offscreen_1024x768.json).
        const Screen screens[] = {
            {{1024, 768}, {73, 6, 878, 728}, 698, 270},
        };
        // Compared with the screen's full geometry, not its available area, which is the size the
        // table rows are keyed on.
        const QSize size = QGuiApplication::primaryScreen()->geometry().size();
        const Screen* screen = nullptr;
        for (const Screen& s : screens)
            if (s.size == size)
                screen = &s;
        // An unlisted screen skips rather than fails, because the rectangles below are valid for
        // one size only.
        if (!screen)
            QSKIP(qPrintable(QStringLiteral("no expectations for a %1 x %2 screen").arg(size.width()).arg(size.height())));

        // frameGeometry includes the window decoration, so the comparison covers where the whole
        // window sits, not just its client area.
        QCOMPARE(form->frameGeometry(), screen->window);
        QCOMPARE(form->marcoIMG->geometry(), QRect(3, 3, screen->frameSide, screen->frameSide));
        // The view sits 2 pixels inside the frame on each side, which is why its side is 4 less
        // than the frame's.
        QCOMPARE(form->Image1->geometry(), QRect(5, 5, screen->frameSide - 4, screen->frameSide - 4));

        // Horizontal offset added to every designed x position on the right-hand column; y
        // positions stay as designed.
        const int d = screen->shift;
        struct Designed {
            QWidget* control;
            QRect rect;
        };
        const Designed designed[] = {
            {form->marcoAdd, {445, 117, 145, 145}}, {form->ccAdd, {509, 205, 68, 22}},
            {form->ccBase1, {456, 29, 13, 28}},     {form->ccBase2, {569, 29, 13, 28}},
            {form->cmd_add, {453, 101, 128, 29}},   {form->comboForma, {502, 145, 78, 21}},
            {form->RST_base, {456, 4, 106, 21}},    {form->cmd_RST, {566, 4, 17, 22}},
            {form->sTam, {509, 173, 70, 22}},       {form->barColor, {469, 28, 100, 30}},
            {form->ckText, {461, 237, 121, 17}},
        };
        // Each designed rectangle is moved right by the shift only. For example, with the
        // configured screen cmd_add's x of 453 becomes 723.
        for (const Designed& c : designed)
            QCOMPARE(c.control->geometry(), c.rect.translated(d, 0));
        // Labels size themselves to their captions; their left and top are as designed.
        QCOMPARE(form->Label1->pos(), QPoint(456 + d, 181));
        QCOMPARE(form->Label2->pos(), QPoint(456 + d, 149));
        QCOMPARE(form->Label3->pos(), QPoint(461 + d, 213));
    }

    // On activation, focus lands on the overlay button. Tab then visits the remaining controls in
    // this order and wraps back to cmd_add after cmd_options.
    void tabOrderStartsAtTheOverlayButton()
    {
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        // The first focus of the active window, before any key is pressed.
        QCOMPARE(QApplication::focusWidget(), form->cmd_add);
        const QVector<QWidget*> expected{form->comboForma, form->RST_base, form->cmd_RST, form->sTam,
                                         form->barColor,   form->ckText,   form->cmd_options, form->cmd_add};
        // Each Tab is sent to whichever widget holds focus at that moment, as a real keyboard
        // would do.
        for (QWidget* next : expected) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
    }

    // Choosing the fixture through the "..." button writes image 1 beside it, shows it in the
    // view, and paints it live on the preview layer. The next open of the dialog starts from that
    // file.
    void rendersTheChosenRasterWithALivePreview()
    {
        const QString rdc = FixtureRaster();
        // The fake file dialog returns this path once; the dialog requests the form makes are
        // recorded in fileFilters and filePresets.
        dialogs->fileAnswers = {rdc};
        QTest::mouseClick(form->cmd_RST, Qt::LeftButton);

        // Shows the first error's text in the failure message when rendering reported one.
        QVERIFY2(dialogs->errors.empty(), dialogs->errors.empty() ? "" : qPrintable(dialogs->errors[0].text));
        QCOMPARE(dialogs->fileFilters, std::vector<QString>{"Idrisi (*.rdc)|*.RDC"});
        QCOMPARE(form->RST_base->text(), rdc);
        // The narrow field shows the end of the path, the file's name; the tool tip the whole.
        QCOMPARE(form->RST_base->cursorPosition(), rdc.size());
        QCOMPARE(form->RST_base->toolTip(), rdc);
        // The first successful render sets the image number to 1 and names the output file after
        // the raster's base name with three digits, so it becomes fixture001.bmp.
        QCOMPARE(form->State().imageNo, 1);
        QVERIFY(QFile::exists(dir->filePath("fixture001.bmp")));

        // The picture keeps the raster's size, one pixel per cell: 3 columns by 2 rows.
        QCOMPARE(form->Image1->PictureSize(), QSize(3, 2));
        const QImage picture = form->Image1->Shown();  // all of it: the picture fits the view
        QCOMPARE(picture.size(), QSize(3, 2));
        // Cell v, counted row by row, sits at column v % 3 and row v / 3. For example, v = 4 is at
        // (1, 1) and is Grey(51).
        for (int v = 0; v < 6; ++v)
            QCOMPARE(picture.pixel(v % 3, v / 3), Grey(255 - 51 * v));

        // The preview showed on the window, 2 pixels inside the frame, and nowhere else.
        const PreviewLayer& preview = form->Preview();
        // LivePaints counts paints of the layer, so a positive count shows the preview was drawn
        // while rendering and was not merely computed.
        QVERIFY(preview.LivePaints() > 0);
        // Preview pixels sit 2 pixels inside the frame, where the view starts, at the same window
        // coordinates.
        const QPoint origin = form->marcoIMG->pos() + QPoint(2, 2);
        int painted = 0;
        // Counts non-transparent pixels of the whole layer. Exactly 6 means one per cell, with
        // nothing drawn outside the picture.
        for (int y = 0; y < preview.Image().height(); ++y)
            for (int x = 0; x < preview.Image().width(); ++x)
                if (qAlpha(preview.Image().pixel(x, y)) != 0)
                    ++painted;
        QCOMPARE(painted, 6);
        for (int v = 0; v < 6; ++v)
            QCOMPARE(preview.Image().pixel(origin + QPoint(v % 3, v / 3)), Grey(255 - 51 * v));

        // Once the window repaints, the image view shows image 1, fitted and centred.
        const QImage shown = form->grab().toImage();
        // r is the picture's rectangle inside the view; a width of 3 means the tiny picture is
        // shown at scale 1, not stretched.
        const DestRect r = form->Image1->PictureRect();
        QCOMPARE(r.Width(), 3);
        // One pixel in from the picture's top-left corner is cell (1, 1), value 4, so its colour
        // is 255 - 204 = 51.
        QCOMPARE(shown.pixel(form->Image1->mapTo(form.get(), QPoint(r.left + 1, r.top + 1))), Grey(255 - 51 * 4));

        // The next showing of the dialog starts from the file chosen.
        dialogs->fileAnswers = {std::nullopt};
        // The dialog is cancelled this time; only its preset, the path shown to the user, is
        // checked.
        QTest::mouseClick(form->cmd_RST, Qt::LeftButton);
        QCOMPARE(dialogs->filePresets.back(), rdc);
    }

    // One row per stored data type: the colours of the first and last cells, which must be equal
    // in the view and on the preview.
    void everyDataTypeShowsItsColorsInThePreviewAndTheView_data()
    {
        // GDAL-written rasters (tests/data/gdal/make_fixtures.sh): the top-left and the
        // bottom-right cell's colors, painted white to black.
        QTest::addColumn<QString>("name");
        // QRgb columns are compared as packed integers, so alpha counts too; qRgb and Grey both
        // give opaque values.
        QTest::addColumn<QRgb>("first");
        QTest::addColumn<QRgb>("last");
        QTest::newRow("byte") << "byte_4x3" << Grey(255) << Grey(0);          // 0, and 255 of 255
        QTest::newRow("real") << "real_4x3" << Grey(255) << Grey(252);        // 0, and 10 of 1000
        QTest::newRow("rgb24") << "rgb24_4x3" << qRgb(0, 250, 0) << qRgb(220, 30, 151);
        // -40 of 300 takes 255 + 34 in each channel, which carries into the next: red 0x21, green and blue 0x22.
        QTest::newRow("ascii integer") << "ascii_7x5" << qRgb(0x21, 0x22, 0x22) << Grey(0);
    }

    // Each GDAL fixture is copied into the scratch folder, so the numbered image is written there
    // and not next to the shared test data.
    void everyDataTypeShowsItsColorsInThePreviewAndTheView()
    {
        QFETCH(QString, name);
        QFETCH(QRgb, first);
        QFETCH(QRgb, last);
        // Both the documentation file and its data file are copied, because rendering reads the
        // .rst named by the .rdc.
        for (const char* ext : {".rdc", ".rst"})
            QVERIFY(QFile::copy(QString::fromStdString(test::TestDataPath("gdal/")) + name + ext, dir->filePath(name + ext)));
        dialogs->fileAnswers = {dir->filePath(name + ".rdc")};
        QTest::mouseClick(form->cmd_RST, Qt::LeftButton);
        QVERIFY2(dialogs->errors.empty(), dialogs->errors.empty() ? "" : qPrintable(dialogs->errors[0].text));
        // Fetches the full picture; the last cell is its bottom-right pixel at (width - 1, height
        // - 1).
        const QImage picture = form->Image1->Shown(); // all of it: the picture fits the view
        const QPoint lastCell(picture.width() - 1, picture.height() - 1);
        QCOMPARE(picture.pixel(0, 0), first);
        QCOMPARE(picture.pixel(lastCell), last);
        // Every pixel of the picture must match the preview layer at the same offset inside the
        // frame, so both were painted from the same colours.
        const QPoint origin = form->marcoIMG->pos() + QPoint(2, 2);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                QCOMPARE(form->Preview().Image().pixel(origin + QPoint(x, y)), picture.pixel(x, y));
    }

    // Opening a file at start-up follows the same path as choosing it, without a dialog. A missing
    // file reports the error and leaves the earlier path and window in place.
    void aFileGivenAtStartRendersAsIfChosen()
    {
        const QString rdc = FixtureRaster();
        // Called directly, as the start-up code would call it with a command-line file.
        form->OpenRdcAtStart(rdc);
        QVERIFY(dialogs->fileFilters.empty());  // no dialog shows
        QVERIFY2(dialogs->errors.empty(), dialogs->errors.empty() ? "" : qPrintable(dialogs->errors[0].text));
        QCOMPARE(form->RST_base->text(), rdc);
        QCOMPARE(form->State().imageNo, 1);
        QVERIFY(QFile::exists(dir->filePath("fixture001.bmp")));
        QCOMPARE(form->Image1->PictureSize(), QSize(3, 2));
        QCOMPARE(form->Image1->Shown().pixel(2, 1), Grey(0));
        QVERIFY(form->Preview().LivePaints() > 0);

        // "..." then starts from that file, as after choosing it.
        dialogs->fileAnswers = {std::nullopt};
        // After a start-up open, the file dialog's preset and filter are the same as after
        // choosing the file.
        QTest::mouseClick(form->cmd_RST, Qt::LeftButton);
        QCOMPARE(dialogs->filePresets.back(), rdc);
        QCOMPARE(dialogs->fileFilters.back(), QStringLiteral("Idrisi (*.rdc)|*.RDC"));

        // A file that cannot be read shows the error box like any command, and the window goes on.
        form->OpenRdcAtStart(dir->filePath("absent.rdc"));
        // The error text is the message, a line break, then the path. The path field keeps the
        // file opened before.
        QCOMPARE(dialogs->errors.size(), std::size_t(1));
        QCOMPARE(dialogs->errors[0].text, QStringLiteral("File not found.\n") + dir->filePath("absent.rdc"));
        QCOMPARE(form->RST_base->text(), rdc);
        QVERIFY(form->isVisible());
    }

    // The two end swatches set the ramp. TColor holds red in its low byte, so 0x0000FF is red and
    // 0xFF0000 is blue.
    void chosenColorsFeedTheRendering()
    {
        // Answers are consumed in order, first by ccBase1, which gets red, then by ccBase2, which
        // gets blue.
        dialogs->colorAnswers = {TColor(0x0000FF), TColor(0xFF0000)};
        QTest::mouseClick(form->ccBase1, Qt::LeftButton);
        QTest::mouseClick(form->ccBase2, Qt::LeftButton);
        dialogs->fileAnswers = {FixtureRaster()};
        QTest::mouseClick(form->cmd_RST, Qt::LeftButton);
        QVERIFY(dialogs->errors.empty());
        const QImage picture = form->Image1->Shown();
        // Value 0 at (0, 0) takes the start colour, red; value 5, the maximum, at (2, 1) takes the
        // end colour, blue.
        QCOMPARE(picture.pixel(0, 0), qRgb(255, 0, 0));
        QCOMPARE(picture.pixel(2, 1), qRgb(0, 0, 255));
    }

    // Each missing file produces one error box and leaves the window usable. A missing .rdc
    // changes nothing else; a missing .rst keeps the new path but produces no image.
    void missingFilesShowTheErrorBoxAndTheWindowGoesOn()
    {
        // No documentation file: nothing but the dialog's filter changes.
        form->RST_base->setText("earlier");
        // The answer names a file that was never written.
        dialogs->fileAnswers = {dir->filePath("absent.rdc")};
        QTest::mouseClick(form->cmd_RST, Qt::LeftButton);
        QCOMPARE(dialogs->errors.size(), std::size_t(1));
        // The message as it stands, then the file it concerns on a line of its own.
        QCOMPARE(dialogs->errors[0].text, QStringLiteral("File not found.\n") + dir->filePath("absent.rdc"));
        QCOMPARE(dialogs->errors[0].caption, QStringLiteral("Kartiva - Editor de Archivos IDRISI"));
        // The path field keeps "earlier", and the state's rdcName stays empty, so nothing of the
        // failed choice is kept.
        QCOMPARE(form->RST_base->text(), QStringLiteral("earlier"));
        QVERIFY(form->State().rdcName.empty());

        // No data file: the path stands, the image number and the view do not change.
        const QString rdc = FixtureRaster(false);
        // The .rdc exists but its .rst does not; the error names the .rst, whose path is derived
        // from the .rdc.
        dialogs->fileAnswers = {rdc};
        QTest::mouseClick(form->cmd_RST, Qt::LeftButton);
        QCOMPARE(dialogs->errors.size(), std::size_t(2));
        QCOMPARE(dialogs->errors[1].text, QStringLiteral("File not found.\n") + dir->filePath("fixture.rst"));
        QCOMPARE(form->RST_base->text(), rdc);
        // With no data read, the image number stays 0 and no picture is set.
        QCOMPARE(form->State().imageNo, 0);
        QVERIFY(!form->Image1->HasPicture());
        QVERIFY(form->isVisible());
    }

    // A value that does not parse reports the value, then the documentation file and line number,
    // as path:line.
    void conversionErrorShowsTheFileAndLineUnderTheMessage()
    {
        const QString rdc = dir->filePath("bad.rdc");
        // Rows is the sixth header line, counting "file format" as 1, hence ":6" in the expected
        // text.
        WriteFile(rdc, QByteArray(kFixtureRdc).replace("rows        : 2", "rows        : 2x"));
        dialogs->fileAnswers = {rdc};
        QTest::mouseClick(form->cmd_RST, Qt::LeftButton);
        QCOMPARE(dialogs->errors.size(), std::size_t(1));
        QCOMPARE(dialogs->errors[0].text, QStringLiteral("'2x' is not a valid floating point value.\n") + rdc + ":6");
    }

    // A data file cut short reports the read error after the cells it did hold were painted, and
    // it neither counts as an image nor replaces the view.
    void shortDataFileFailsAfterPaintingWhatItHolds()
    {
        const QString rdc = FixtureRaster();
        // Four full 16-bit values and one stray byte, 9 bytes in all. Cells 0 to 3 can be read;
        // cell 4 fails mid-word.
        WriteFile(dir->filePath("fixture.rst"), Values({0, 1, 2, 3}) + QByteArray(1, '\0'));
        dialogs->fileAnswers = {rdc};
        QTest::mouseClick(form->cmd_RST, Qt::LeftButton);
        QCOMPARE(dialogs->errors.size(), std::size_t(1));
        QCOMPARE(dialogs->errors[0].text, QStringLiteral("Read beyond end of file.\n") + dir->filePath("fixture.rst"));
        const QPoint origin = form->marcoIMG->pos() + QPoint(2, 2);
        // Cell 3, at (0, 1), was painted Grey(102); cell 4, at (1, 1), stayed transparent.
        QCOMPARE(form->Preview().Image().pixel(origin + QPoint(0, 1)), Grey(255 - 51 * 3));
        QCOMPARE(qAlpha(form->Preview().Image().pixel(origin + QPoint(1, 1))), 0);
        // A failed render does not advance the image number and sets no picture.
        QCOMPARE(form->State().imageNo, 0);
        QVERIFY(!form->Image1->HasPicture());
    }

    // An allocation failure while reading the .rdc must come out as the words "Out of memory."
    // while the window stays open.
    void runningOutOfMemoryIsReportedInWords()
    {
        // A documentation file of one 48 MiB line, read with only 30 MB of address space to
        // spare: the error box says "Out of memory.", not the name of an exception type.
        const QString rdc = dir->filePath("one-long-line.rdc");
        // resize pads the file with zero bytes, so the whole 48 MiB reads as one line with no line
        // break.
        QFile file(rdc);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(48 << 20));
        file.close();
        // statm's first field is the process's total virtual size in pages; times the page size,
        // it gives the address space already in use.
        long pages = 0;
        QVERIFY(std::ifstream("/proc/self/statm") >> pages);
        rlimit old {};
        QCOMPARE(::getrlimit(RLIMIT_AS, &old), 0);
        // The soft limit allows only 30 MiB beyond what is in use now, too little for the 48 MiB
        // line; the hard limit stays, so the old limit can be restored.
        const rlimit tight {rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (rlim_t(30) << 20), old.rlim_max};
        // Set before the limit, so this allocation happens with room to spare.
        dialogs->fileAnswers = {rdc};
        // The limit covers only the click. It is restored before any check, so a failing QCOMPARE
        // cannot leave later tests short of memory.
        QCOMPARE(::setrlimit(RLIMIT_AS, &tight), 0);
        QTest::mouseClick(form->cmd_RST, Qt::LeftButton);
        QCOMPARE(::setrlimit(RLIMIT_AS, &old), 0);
        QCOMPARE(dialogs->errors.size(), std::size_t(1));
        QCOMPARE(dialogs->errors[0].text, QStringLiteral("Out of memory."));
        QVERIFY(form->isVisible());
    }

    // Points can only be overlaid after a raster path is entered. A three-character path gets the
    // warning box; a four-character one opens the points file dialog.
    void overlayNeedsAPathFirst()
    {
        // "abc" is refused: the message box shows and no file dialog is requested.
        form->RST_base->setText("abc");
        QTest::mouseClick(form->cmd_add, Qt::LeftButton);
        QCOMPARE(dialogs->messages.size(), std::size_t(1));
        QCOMPARE(dialogs->messages[0].text, QStringLiteral("Abra primero un Archivo IDRISI"));
        QCOMPARE(dialogs->messages[0].caption, QStringLiteral("Atención!"));
        QVERIFY(dialogs->fileFilters.empty());

        // "abcd" passes the check; the fake dialog has no answer queued, so the dialog counts as
        // cancelled without an error.
        form->RST_base->setText("abcd");
        QTest::mouseClick(form->cmd_add, Qt::LeftButton);  // the dialog opens; cancelled
        QCOMPARE(dialogs->messages.size(), std::size_t(1));
        QCOMPARE(dialogs->fileFilters, std::vector<QString>{"Text ( tab delimited ) (*.txt)|*.TXT"});
        QVERIFY(dialogs->errors.empty());
    }

    // An overlay reads the marker colour, shape and size from the controls at the moment of the
    // click, writes the next numbered image, and shows it.
    void overlayTakesTheControlsAndShowsTheNextImage()
    {
        dialogs->fileAnswers = {FixtureRaster()};
        QTest::mouseClick(form->cmd_RST, Qt::LeftButton);

        const QString points = dir->filePath("points.txt");
        // A tab-delimited table with a header row and one point at x 1.5, y 1.5, inside the 3 x 2
        // raster.
        WriteFile(points, "X\tY\tName\r\n1.5\t1.5\tP1\r\n");
        dialogs->colorAnswers = {TColor(0x00FF00)};
        QTest::mouseClick(form->ccAdd, Qt::LeftButton);
        // The shape and size are set through the controls the user types into, without simulating
        // keys.
        form->comboForma->setEditText("Cuadrado");
        form->sTam->setText("7");
        dialogs->fileAnswers = {points};
        QTest::mouseClick(form->cmd_add, Qt::LeftButton);

        QVERIFY2(dialogs->errors.empty(), dialogs->errors.empty() ? "" : qPrintable(dialogs->errors[0].text));
        // Image 1 came from the render and image 2 from the overlay, which is written as
        // fixture002.bmp with the raster's size.
        QCOMPARE(form->State().imageNo, 2);
        QCOMPARE(form->State().markColor, TColor(0x00FF00));
        // The typed "7" is read into the state as the marker size.
        QCOMPARE(form->State().markSize, 7);
        QVERIFY(QFile::exists(dir->filePath("fixture002.bmp")));
        QCOMPARE(form->Image1->PictureSize(), QSize(3, 2));
    }

    // With the check box ticked, an overlay writes the point's name beside its marker; unticked,
    // it draws the marker alone.
    void labelsCheckBoxWritesEachPointsName()
    {
        dialogs->fileAnswers = {FixtureRaster()};
        QTest::mouseClick(form->cmd_RST, Qt::LeftButton);
        // A larger image 1, so that a label has room beside its marker.
        QImage blank(80, 30, QImage::Format_RGB32);
        // An all-white 80 x 30 image replaces image 1 on disk, so any non-white pixel after an
        // overlay was drawn by the overlay.
        blank.fill(Qt::white);
        // Saved as BMP under the name the overlay reads as its base image.
        QVERIFY(blank.save(dir->filePath("fixture001.bmp"), "BMP"));
        const QString points = dir->filePath("points.txt");
        // One named point at x 2, y 15, with room to its right for the label inside the 80-pixel
        // width.
        WriteFile(points, "X\tY\tName\r\n2\t15\tEtiqueta\r\n");

        // Unticked, the overlay draws the marker alone; ticked, the next overlay adds the name.
        int ink[2] = {0, 0};
        // Two overlays in a row: the first unticked, giving image 2, then ticked, giving image 3,
        // each counting non-white pixels into ink[labels].
        for (const bool labels : {false, true}) {
            form->ckText->setChecked(labels);
            dialogs->fileAnswers = {points};
            QTest::mouseClick(form->cmd_add, Qt::LeftButton);
            QVERIFY2(dialogs->errors.empty(), dialogs->errors.empty() ? "" : qPrintable(dialogs->errors[0].text));
            const QImage shown = form->Image1->Shown();  // all of it: the image fits the view
            QCOMPARE(shown.size(), QSize(80, 30));
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    ink[labels] += shown.pixel(x, y) != qRgb(255, 255, 255);
        }
        // One render and two overlays make three images in all.
        QCOMPARE(form->State().imageNo, 3);
        QCOMPARE(ink[0], 1);          // "Puntos" of size 1: one pixel
        QVERIFY(ink[1] > ink[0] + 20);  // and a label in the marker color beside it
    }

    // The colour dialog opens with the shared dialog's colour, red at first and afterwards the
    // last colour chosen, whichever swatch was clicked. A cancel changes neither the swatch nor
    // that colour.
    void swatchDialogStartsFromItsOwnColor()
    {
        // The first click gets green; the second gets no answer, which the fake treats as a
        // cancel.
        dialogs->colorAnswers = {TColor(0x00FF00), std::nullopt};
        QTest::mouseClick(form->ccBase1, Qt::LeftButton);
        QCOMPARE(dialogs->colorRequests.size(), std::size_t(1));
        // The first preset is the dialog's starting red, not ccBase1's white.
        QCOMPARE(dialogs->colorRequests[0].preset, clRed);
        QCOMPARE(form->ccBase1->BrushColor(), TColor(0x00FF00));

        QTest::mouseClick(form->ccAdd, Qt::LeftButton);  // cancelled
        QCOMPARE(dialogs->colorRequests.size(), std::size_t(2));
        // ccAdd's dialog opens with the green just chosen for ccBase1.
        QCOMPARE(dialogs->colorRequests[1].preset, TColor(0x00FF00));
        QCOMPARE(form->ccAdd->BrushColor(), clRed);
        // The cancel leaves ccAdd red and the dialog's colour green.
        QCOMPARE(form->ColorDialog1->Color, TColor(0x00FF00));

        const QImage shown = form->grab().toImage();
        // The swatch is drawn filled with its new colour and with a black outline, seen at its
        // top-left pixel.
        QCOMPARE(shown.pixel(form->ccBase1->geometry().center()), qRgb(0, 255, 0));
        QCOMPARE(shown.pixel(form->ccBase1->geometry().topLeft()), qRgb(0, 0, 0));
    }

    // Which mouse releases open a swatch's colour dialog, given that a left press grabs the mouse
    // for the widget that took it.
    void whichReleasesReachASwatch()
    {
        // Right and middle buttons open the dialog like the left one.
        dialogs->colorAnswers = {TColor(0x010203), TColor(0x040506)};
        // Right and middle clicks each consume one queued answer and set the clicked swatch.
        QTest::mouseClick(form->ccBase2, Qt::RightButton);
        QCOMPARE(form->ccBase2->BrushColor(), TColor(0x010203));
        QTest::mouseClick(form->ccAdd, Qt::MiddleButton);
        QCOMPARE(form->ccAdd->BrushColor(), TColor(0x040506));

        // A left press on ccAdd holds the mouse: the release over the free area still counts.
        dialogs->colorAnswers = {TColor(0x0000FF)};
        // The press on ccAdd grabs the mouse, so the release at the free area is delivered to
        // ccAdd and counts there; this is the third request.
        QTest::mousePress(form->ccAdd, Qt::LeftButton);
        QTest::mouseRelease(form.get(), Qt::LeftButton, {}, FreeArea());
        QCOMPARE(dialogs->colorRequests.size(), std::size_t(3));
        QCOMPARE(form->ccAdd->BrushColor(), TColor(0x0000FF));

        // A left release whose press began elsewhere does not reach the swatch.
        QTest::mousePress(form.get(), Qt::LeftButton, {}, FreeArea());
        // Here the grab belongs to the form, so the left release over ccBase1 never reaches the
        // swatch, and the count stays at 3.
        QTest::mouseRelease(form->ccBase1, Qt::LeftButton);
        QCOMPARE(dialogs->colorRequests.size(), std::size_t(3));

        // A right release counts where it happens.
        dialogs->colorAnswers = {TColor(0x00FFFF)};
        // Unlike the left button, a right release over ccBase1 opens its dialog even though the
        // press began elsewhere, making the fourth request.
        QTest::mousePress(form.get(), Qt::RightButton, {}, FreeArea());
        QTest::mouseRelease(form->ccBase1, Qt::RightButton);
        QCOMPARE(dialogs->colorRequests.size(), std::size_t(4));
        QCOMPARE(form->ccBase1->BrushColor(), TColor(0x00FFFF));
        QCOMPARE(form->ccAdd->BrushColor(), TColor(0x0000FF));
    }

    // A left double-click on the view toggles between fitting the picture in proportion and
    // showing it at full size, centred and clipped. Switching back shows no message box.
    void doubleClickOnTheViewSwitchesTheFit()
    {
        QImage picture(1000, 500, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        // A picture much wider than the view, set directly without a render.
        form->Image1->SetPicture(picture);
        const int side = form->Image1->width();
        // The view is square, so its width serves as both sides when computing the expected
        // rectangle.
        QCOMPARE(form->Image1->PictureRect(), DestinationRect(1000, 500, side, side, true));

        // Turns proportional fitting off.
        QTest::mouseDClick(form->Image1, Qt::LeftButton);
        QVERIFY(!form->Image1->Proportional());
        QCOMPARE(form->Image1->PictureRect(), DestinationRect(1000, 500, side, side, false));
        // Centred at full size, the picture starts left of the view. On the configured screen, a
        // 694-pixel view gives (694 - 1000) / 2 = -153.
        QCOMPARE(form->Image1->PictureRect().left, (side - 1000) / 2);
        // Cut at the view's edges, the picture covers the view's width; the frame shows above it.
        const QImage shown = form->grab().toImage();
        // Halfway down the view's left edge lies inside the clipped picture; one pixel below the
        // top, in the middle, lies above the 500-row picture, where the frame's white shows.
        QCOMPARE(shown.pixel(form->Image1->geometry().topLeft() + QPoint(0, side / 2)), QColor(Qt::darkGreen).rgb());
        QCOMPARE(shown.pixel(form->Image1->geometry().topLeft() + QPoint(side / 2, 1)), qRgb(255, 255, 255));

        // The second double-click restores proportional fitting.
        QTest::mouseDClick(form->Image1, Qt::LeftButton);
        QVERIFY(form->Image1->Proportional());
        QVERIFY(dialogs->messages.empty());
    }

    // Only a left double-click on the window's bare client area shows the credits. Double-clicks
    // on drawn shapes, labels and frames do not, and neither does a right double-click.
    void creditsFromTheFreeAreaOnly()
    {
        // Each of these is clicked one pixel in from its corner; none may open the credits.
        for (QWidget* control : std::initializer_list<QWidget*>{form->marcoAdd, form->Label1, form->Label2, form->Label3,
                                                                form->marcoIMG})
            QTest::mouseDClick(control, Qt::LeftButton, {}, QPoint(1, 1));
        QVERIFY(dialogs->messages.empty());

        // A right double-click on the free area is ignored.
        QTest::mouseDClick(form.get(), Qt::RightButton, {}, FreeArea());
        QVERIFY(dialogs->messages.empty());

        // A left double-click on the free area shows exactly one message box.
        QTest::mouseDClick(form.get(), Qt::LeftButton, {}, FreeArea());
        QCOMPARE(dialogs->messages.size(), std::size_t(1));
        QCOMPARE(dialogs->messages[0].caption, QStringLiteral("Programado por : "));
        const QString text = dialogs->messages[0].text;
        QVERIFY(!text.contains('\n'));
        // Lines are separated by '\r' alone, which the check just above for no '\n' confirms;
        // there are exactly three.
        const QStringList lines = text.split('\r');
        QCOMPARE(lines.size(), 3);
        // Each line starts with this many spaces followed by a non-space character, so the indents
        // are exact and not merely minimums.
        const int indents[] = {3, 1, 4};
        for (int i = 0; i < 3; ++i) {
            QVERIFY(lines[i].startsWith(QString(indents[i], ' ')));
            QVERIFY(lines[i].at(indents[i]) != ' ');
        }
        QVERIFY(lines[0].contains("Kartiva"));
        QVERIFY(lines[1].contains("@example.org"));
    }

    // The window takes the options of kartiva-cli, on its command line or from the dialog, and
    // writes the same image for them, byte for byte.
    void commandLineOptionsWriteTheClisImage_data()
    {
        // Each row passes the same option list to the window's argument parser and to the
        // command-line program.
        QTest::addColumn<QStringList>("options");
        QTest::newRow("classic") << QStringList{};
        // Options may be given as separate words or as name=value; both spellings are covered.
        QTest::newRow("rdc and nodata color") << QStringList{"--range", "rdc", "--nodata-color", "#FF0000"};
        QTest::newRow("typed range") << QStringList{"--range=-1:0,75", "--nodata-color=#00ff00"};
        QTest::newRow("no world file") << QStringList{"--no-world-file", "--range", "0:1000"};
    }

    // The window and the command-line program render identical copies of one raster with the same
    // options; the bitmap and the world file must then match byte for byte.
    void commandLineOptionsWriteTheClisImage()
    {
        QFETCH(QStringList, options);
        // Separate folders, so that each side writes its own real001.bmp without seeing the
        // other's output.
        QDir(dir->path()).mkdir("window");
        QDir(dir->path()).mkdir("cli");
        for (const char* folder : {"window", "cli"})
            for (const char* ext : {"rdc", "rst"})
                QVERIFY(QFile::copy(QString::fromStdString(test::TestDataPath("gdal/real_4x3.")) + ext,
                                    dir->filePath(QStringLiteral("%1/real.%2").arg(folder, ext))));

        // The option words are followed by the raster path, as on a command line.
        std::vector<std::string> arguments;
        for (const QString& option : options)
            arguments.push_back(option.toStdString());
        arguments.push_back(dir->filePath("window/real.rdc").toStdString());
        // The parse must end in Run, not in help or an error, before its options are applied.
        const WindowArguments parsed = ParseWindowArguments(arguments);
        QCOMPARE(int(parsed.action), int(WindowArguments::Action::Run));
        // Parsed options are layered on default CommandOptions before the file is opened, so the
        // render uses them.
        form->SetOptions(WithArguments(CommandOptions{}, parsed));
        // Run requires a file, which was added last, so parsed.file is dereferenced without a
        // check.
        form->OpenRdcAtStart(QString::fromStdString(*parsed.file));
        QVERIFY2(dialogs->errors.empty(), dialogs->errors.empty() ? "" : qPrintable(dialogs->errors[0].text));

        QProcess cli;
        // Runs the program's "render" command on the other copy with the same option words after
        // the path.
        cli.start(QString::fromStdString(test::CliProgramPath()), QStringList{"render", dir->filePath("cli/real.rdc")} + options);
        // Waits up to 30 seconds; a timeout fails instead of hanging the test.
        QVERIFY(cli.waitForFinished(30000));
        QCOMPARE(cli.exitCode(), 0);

        // Reads a file from the scratch folder, or "missing" if it cannot be opened. Two absent
        // world files therefore compare equal, and the check below decides whether absence was
        // expected.
        const auto bytes = [&](const char* name) {
            QFile file(dir->filePath(name));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing");
        };
        // Both sides number their first image 001, because each folder starts with no images.
        QCOMPARE(bytes("window/real001.bmp"), bytes("cli/real001.bmp"));
        QCOMPARE(bytes("window/real001.bpw"), bytes("cli/real001.bpw"));
        // The window writes a world file exactly when --no-world-file was not given.
        QCOMPARE(QFile::exists(dir->filePath("window/real001.bpw")), !options.contains("--no-world-file"));
    }

    // The options dialog's answer replaces the form's options and is handed to SaveOptions. A
    // cancel keeps them and saves nothing.
    void optionsButtonEditsAndSavesTheOptions()
    {
        std::vector<CommandOptions> saved;
        // Records each save instead of writing settings, so the test can count saves.
        form->SaveOptions = [&](const CommandOptions& options) { saved.push_back(options); };
        CommandOptions chosen;
        // "rdc" is a range text that ParseRangeText is expected to accept; the dereference assumes
        // it parsed.
        chosen.range = *ParseRangeText("rdc");
        chosen.noDataColor = 0x0000FF;
        chosen.mapCoordinates = true;
        chosen.worldFiles = false;
        // The first opening returns chosen; the second is cancelled.
        dialogs->optionAnswers = {chosen, std::nullopt};
        QTest::mouseClick(form->cmd_options, Qt::LeftButton);
        // The form's options now equal chosen, and exactly one save was made with it.
        QVERIFY(form->Options() == chosen);
        QCOMPARE(saved.size(), std::size_t(1));
        QVERIFY(saved[0] == chosen);
        // Cancel: nothing changes and nothing is saved; the dialog opened with the options in force.
        QTest::mouseClick(form->cmd_options, Qt::LeftButton);
        // Both openings were preset; the second preset was the options in force, chosen.
        QCOMPARE(dialogs->optionPresets.size(), std::size_t(2));
        QVERIFY(dialogs->optionPresets[1] == chosen);
        QVERIFY(form->Options() == chosen);
        QCOMPARE(saved.size(), std::size_t(1));
    }

    // The main Enter key and the keypad Enter key are both tried.
    void enterPressesTheFocusedButton_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    }

    // Enter on the focused button acts like clicking it: each of the three buttons makes its own
    // dialog or message request once.
    void enterPressesTheFocusedButton()
    {
        QFETCH(int, key);
        // The keypad Enter carries the keypad modifier, as real keypad key events do.
        const Qt::KeyboardModifiers modifiers = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
        form->cmd_RST->setFocus();
        // cmd_RST opens the file dialog, recorded by its filter; with no answer queued, the dialog
        // is cancelled.
        QTest::keyClick(form->cmd_RST, Qt::Key(key), modifiers);
        QCOMPARE(dialogs->fileFilters, std::vector<QString>{"Idrisi (*.rdc)|*.RDC"});
        form->cmd_add->setFocus();
        // With an empty path, cmd_add shows the "open a file first" warning instead of a dialog.
        QTest::keyClick(form->cmd_add, Qt::Key(key), modifiers);
        QCOMPARE(dialogs->messages.size(), std::size_t(1));
        QCOMPARE(dialogs->messages[0].text, QStringLiteral("Abra primero un Archivo IDRISI"));
        // cmd_options opens the options dialog once, recorded by its preset.
        form->cmd_options->setFocus();
        QTest::keyClick(form->cmd_options, Qt::Key(key), modifiers);
        QCOMPARE(dialogs->optionPresets.size(), std::size_t(1));
    }

    // The message line reports each command's outcome, using file names without folders: the size
    // of a render, the counts of an overlay, or an error with its file.
    void messageLineSaysWhatEachCommandDid()
    {
        dialogs->fileAnswers = {FixtureRaster()};
        // A notice given while a command runs follows the command's own line.
        form->State().notify("/datos/fixture001.bmp", "aviso de prueba");
        // The notice was given before the click yet appears after the render's own line, which
        // shows that the line's text is assembled when the command ends.
        QTest::mouseClick(form->cmd_RST, Qt::LeftButton);
        // Only the base name of "/datos/fixture001.bmp" appears, and the render reports the
        // picture's 3 x 2 size.
        QCOMPARE(form->messageLine->text(), QStringLiteral("fixture001.bmp: 3 x 2\nfixture001.bmp: aviso de prueba"));

        const QString points = dir->filePath("points.txt");
        // Three points on the 3 x 2 image: (0, 0) and (1, 1) fall inside, and (9, 9) falls
        // outside, hence two drawn and one outside.
        WriteFile(points, "X\tY\r\n0\t0\r\n1\t1\r\n9\t9\r\n");
        dialogs->fileAnswers = {points};
        QTest::mouseClick(form->cmd_add, Qt::LeftButton);
        // The overlay made image 2, so the line names fixture002.bmp.
        QCOMPARE(form->messageLine->text(), QStringLiteral("fixture002.bmp: 2 puntos dibujados, 1 fuera de la imagen"));

        // Points in map coordinates read as columns and rows fall outside: the line says so.
        WriteFile(points, "X\tY\r\n500000\t4100000\r\n500010\t4100010\r\n");
        // Both points lie far beyond 3 x 2 when read as columns and rows, so none is drawn and
        // image 3's line gives the suspected reason.
        dialogs->fileAnswers = {points};
        QTest::mouseClick(form->cmd_add, Qt::LeftButton);
        // The count, 2, and the hint in parentheses are part of the wording being checked.
        QCOMPARE(form->messageLine->text(), QStringLiteral("fixture003.bmp: ningún punto dibujado: los 2 puntos caen "
                                                           "fuera de la imagen (¿coordenadas de mapa?)"));

        // Three values for six cells; the re-render fails reading the data file.
        WriteFile(dir->filePath("fixture.rst"), Values({0, 1, 2}));
        dialogs->fileAnswers = {dir->filePath("fixture.rdc")};
        QTest::mouseClick(form->cmd_RST, Qt::LeftButton);
        // On error the line starts with "Error: ", then the message and the path separated by a
        // space, not a line break.
        QCOMPARE(form->messageLine->text(),
                 QStringLiteral("Error: Read beyond end of file. ") + dir->filePath("fixture.rst"));
    }

    // A failed rendering takes its preview off the window: the picture shown before stays.
    void failedRenderLeavesThePreviousPicture()
    {
        // A good render first, so there is a picture to keep.
        dialogs->fileAnswers = {FixtureRaster()};
        QTest::mouseClick(form->cmd_RST, Qt::LeftButton);
        // Snapshot of the picture shown, compared after the failed render.
        const QImage before = form->Image1->Shown();
        // Four values for six cells, so the second render fails partway through.
        WriteFile(dir->filePath("fixture.rst"), Values({5, 5, 5, 5}));
        dialogs->fileAnswers = {dir->filePath("fixture.rdc")};
        QTest::mouseClick(form->cmd_RST, Qt::LeftButton);
        QCOMPARE(dialogs->errors.size(), std::size_t(1));
        // The preview layer is hidden after the failure, so the partial cells of 5 no longer cover
        // the view.
        QVERIFY(form->Preview().isHidden());
        QCOMPARE(form->Image1->Shown(), before);
        // ShownAt is where the picture's top-left lies inside the view; adding the view's position
        // gives window coordinates.
        const QPoint at = form->Image1->geometry().topLeft() + form->Image1->ShownAt();
        // On screen, the first pixel is still cell 0 of the first render, white, and not the
        // failed render's black.
        QCOMPARE(form->grab(QRect(at, QSize(3, 1))).toImage().pixel(0, 0), Grey(255));
    }

    // The cursor read-out over a GDAL-written real raster with a flag value and a NaN cell.
    void cursorReadoutShowsCellPlaceAndValue_data()
    {
        // Cell column and row, and the exact three-line text expected over that cell.
        QTest::addColumn<QPoint>("cell");
        QTest::addColumn<QString>("expected");
        // Coordinates are reported for the cell's centre; one cell to the left, the value's X is
        // 10 lower.
        QTest::newRow("value") << QPoint(2, 1) << QStringLiteral("Columna 2, fila 1\nX: 500025  Y: 4100015\nValor: 2.25");
        QTest::newRow("flag") << QPoint(1, 1) << QStringLiteral("Columna 1, fila 1\nX: 500015  Y: 4100015\nValor: sin datos");
        QTest::newRow("NaN") << QPoint(0, 1) << QStringLiteral("Columna 0, fila 1\nX: 500005  Y: 4100015\nValor: sin datos");
        QTest::newRow("corner") << QPoint(3, 2) << QStringLiteral("Columna 3, fila 2\nX: 500035  Y: 4100005\nValor: 10");
    }

    // After zooming in, moving the pointer to a cell's centre shows its column, row, map
    // coordinates and value. Leaving the view clears the read-out.
    void cursorReadoutShowsCellPlaceAndValue()
    {
        QFETCH(QPoint, cell);
        QFETCH(QString, expected);
        for (const char* ext : {"rdc", "rst"})
            QVERIFY(QFile::copy(QString::fromStdString(test::TestDataPath("gdal/real_4x3.")) + ext, dir->filePath(QStringLiteral("real.") + ext)));
        // Opens without a dialog, as a file given at start-up would be.
        form->OpenRdcAtStart(dir->filePath("real.rdc"));
        // Zoomed in, so that every cell is a block of screen pixels.
        const QPoint centre = form->Image1->rect().center();
        // Four steps in, each about the view's centre, so that every cell is at least 4 screen
        // pixels across.
        for (int i = 0; i < 4; ++i)
            form->Image1->ZoomStep(centre, true);
        // The rectangle and scale are read after zooming, since both change with each step.
        const DestRect r = form->Image1->PictureRect();
        const double scale = form->Image1->Scale();
        QVERIFY(scale >= 4);
        // The middle of a cell. For example, with scale 4 cell (2, 1) is at left + 10, top + 6,
        // well away from its edges.
        const QPoint at(r.left + int((cell.x() + 0.5) * scale), r.top + int((cell.y() + 0.5) * scale));
        QTest::mouseMove(form->Image1, at);
        // QTRY polls, since the read-out may update only after the mouse-move event has been
        // handled.
        QTRY_COMPARE(form->cursorReadout->text(), expected);
        // Moving onto the free area, outside the view, must clear the read-out.
        QTest::mouseMove(form.get(), FreeArea());
        QTRY_VERIFY(form->cursorReadout->text().isEmpty());
    }

    // Dropped files act like the buttons: an .rdc renders, and any other file is overlaid as
    // points. Points dropped before a raster get the same refusal as the button, and no file
    // dialog is shown.
    void droppedFilesRenderAndOverlay()
    {
        const QString rdc = FixtureRaster();
        // The .dat extension shows that non-.rdc files are taken as points, whatever their name.
        const QString points = dir->filePath("points.dat");  // any name: only .rdc renders
        WriteFile(points, "X\tY\r\n0\t0\r\n");
        // Sends a drag-enter and then a drop carrying one local file URL; the enter must be
        // accepted, or Qt would not deliver the drop to this window.
        const auto drop = [&](const QString& file) {
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(file)});
            // Only the MIME data and the action matter to the window; the position is an arbitrary
            // point in the client area.
            QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(form.get(), &enter);
            QVERIFY(enter.isAccepted());
            QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(form.get(), &dropped);
        };
        // Points before a raster: refused as the button refuses them.
        drop(points);
        // QTRY allows the drop's work to finish after sendEvent returns; the refusal appears as
        // one message box.
        QTRY_COMPARE(dialogs->messages.size(), std::size_t(1));
        QCOMPARE(form->State().imageNo, 0);
        // The raster renders as image 1 and fills the path field, as choosing it would.
        drop(rdc);
        QTRY_COMPARE(form->State().imageNo, 1);
        QCOMPARE(form->RST_base->text(), rdc);
        // Now points are accepted: image 2 with one point drawn.
        drop(points);
        QTRY_COMPARE(form->State().imageNo, 2);
        QCOMPARE(form->messageLine->text(), QStringLiteral("fixture002.bmp: 1 punto dibujado"));
        QVERIFY(dialogs->errors.empty());
        QVERIFY(dialogs->fileFilters.empty());  // no dialog was shown
    }

    // While a raster is painted the pointer shows that the window is busy, and afterwards no more.
    void cursorIsBusyWhilePainting()
    {
        // Application-wide event filter that records the override cursor at the moment the preview
        // layer is first shown, that is, while painting.
        struct Watch : QObject {
            const QWidget* layer = nullptr;
            // Empty until the first Show, so later shows of the layer do not overwrite the first
            // reading.
            std::optional<Qt::CursorShape> shapeAtStart;
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                // No override cursor counts as the plain arrow, so a missing busy cursor fails the
                // comparison with a clear value.
                if (watched == layer && event->type() == QEvent::Show && !shapeAtStart)
                    shapeAtStart = QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor;
                // Only observes: returning false lets every event continue to its target.
                return false;
            }
        } watch;
        // The layer is a widget of the form, so its Show event passes through the application's
        // filters.
        watch.layer = &form->Preview();
        // Installed on the application, not on the layer, so the filter sees the event even if the
        // layer is shown from inside the render.
        qApp->installEventFilter(&watch);
        dialogs->fileAnswers = {FixtureRaster()};
        QTest::mouseClick(form->cmd_RST, Qt::LeftButton);
        // Removed before the local watcher goes out of scope, so the application never holds a
        // dangling filter.
        qApp->removeEventFilter(&watch);
        // The busy cursor was in force when painting began.
        QCOMPARE(watch.shapeAtStart, std::optional<Qt::CursorShape>(Qt::WaitCursor));
        // After the command, no override cursor remains on the application's stack.
        QVERIFY(!QApplication::overrideCursor());
    }
};

// Builds the Qt application and runs each private slot as a test function, with init and cleanup
// around each one.
QTEST_MAIN(MainFormTest)
#include "main_form_test.moc"
