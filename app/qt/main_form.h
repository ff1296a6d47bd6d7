#pragma once

#include "app/rules/command_messages.h"
#include "app/rules/form_design.h"
#include "app/rules/window_commands.h"
#include "dialogs.h"
#include "image_view.h"
#include "raster/option_text.h"
#include "raster/working_state.h"
#include "shape.h"
#include "spin_edit.h"

#include <QMargins>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace kartiva {

class CellReader;
class PreviewLayer;
class WindowFrameWatcher;

// The program's one window. It reads the controls, calls one core function per command and shows
// the result; every handler runs inside one wrapper that shows a failure in the error box.
class TmainForm : public QWidget, private CommandWindow {
    Q_OBJECT

public:
    explicit TmainForm(Dialogs& dialogs, QWidget* parent = nullptr);
    ~TmainForm() override;

    QPushButton* cmd_add = nullptr;
    OpenDialog* OpenDialog1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* comboForma = nullptr;
    QLineEdit* RST_base = nullptr;
    QPushButton* cmd_RST = nullptr;
    Shape* marcoIMG = nullptr;
    ImageView* Image1 = nullptr;
    QLabel* Label3 = nullptr;
    Shape* marcoAdd = nullptr;
    SpinEdit* sTam = nullptr;
    Shape* ccAdd = nullptr;
    QSlider* barColor = nullptr;
    Shape* ccBase1 = nullptr;
    ColorDialog* ColorDialog1 = nullptr;
    Shape* ccBase2 = nullptr;
    QCheckBox* ckText = nullptr;

    // Added around the designed controls, in the free space of the column below the panel: the
    // options button (last in the tab order), the message line that says what each command did,
    // and the read-out of the cell under the cursor.
    QPushButton* cmd_options = nullptr;
    QLabel* messageLine = nullptr;
    QLabel* cursorReadout = nullptr;

    void cmd_addClick(QObject* Sender);
    void cmd_RSTClick(QObject* Sender);
    void ccAddMouseUp(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, QPoint pos);
    void ccBase1MouseUp(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, QPoint pos);
    void ccBase2MouseUp(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, QPoint pos);
    void FormCreate(QObject* Sender);
    void Image1DblClick(QObject* Sender);
    void FormDblClick(QObject* Sender);

    // Opens and renders a documentation file named when the program starts, as if it had been
    // chosen with "...": the dialog is not shown, and its next showing starts from this file. A
    // failure shows in the error box like any command's.
    void OpenRdcAtStart(const QString& fileName);

    // Shows the options dialog; on OK the options hold from the next command on and are saved.
    void cmd_optionsClick(QObject* Sender);

    // The options of the commands: range, nodata color, map coordinates, world files.
    const CommandOptions& Options() const { return m_options; }
    void SetOptions(const CommandOptions& options) { m_options = options; }
    // Where the options are kept between runs; unset, they are not saved.
    std::function<void(const CommandOptions&)> SaveOptions;

    // A file dropped on the window: a documentation file (.rdc, any case) is rendered as if
    // chosen with "...", any other file is overlaid as if chosen with "Superponer Puntos".
    void DropFile(const QString& fileName);

    // The state that the commands carry from one to the next.
    WorkingState& State() { return m_state; }
    const PreviewLayer& Preview() const { return *m_preview; }

    // The three lines of the credits box, separated by a lone carriage return each.
    static const char* const kCreditsText;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateControls();
    // The widget of a control of the design; null before it is made.
    QWidget* Widget(Control id) const;
    void CreateAddedControls();
    // The window manager's frame, in device pixels.
    QMargins FrameMargins() const;
    // Device pixels per Qt pixel on the screen, and a count of device pixels in Qt's pixels.
    qreal ScreenRatio() const;
    int ToLogical(int devicePixels) const;
    void PlaceOuterWindow();
    // The part of cmd_RSTClick after the dialog: reads and renders OpenDialog1->FileName.
    void RenderChosenRdc();
    // The part of cmd_addClick after the dialog: overlays the points of OpenDialog1->FileName.
    void OverlayChosenPoints();
    // What the commands ask of the window (app/rules/window_commands.h).
    void ForgetCells() override;
    void ShowRasterPath(const std::string& path) override;
    void RunAside(const std::function<void()>& work, bool preview) override;
    PictureSize ShowPicture(const std::string& path) override;
    std::string ShownName(const std::string& path) const override;
    // The message line: the command's own text, then the notices it gave.
    void ShowMessage(const std::string& text) override;
    void ShowCursorReadout(std::optional<QPoint> pixel);
    void ZoomByKey(bool in);
    // Runs a handler; a failure that escapes it is shown in the standard error box.
    void RunHandler(const std::function<void()>& handler);
    void PickColor(Shape* swatch);
    Shape* SwatchAt(QWidget* widget) const;
    void SwatchMouseUp(Shape* swatch, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);

    Dialogs& m_dialogs;
    WorkingState m_state;
    PreviewLayer* m_preview = nullptr;
    QRect m_outerGeometry;     // the outer window, frame included, as laid out at creation (device pixels)
    QMargins m_frameMargins;   // the frame the client size was last fitted to (device pixels)
    std::unique_ptr<WindowFrameWatcher> m_frameWatcher;
    CommandOptions m_options;
    bool m_busy = false;  // a command is running: drops wait
    // The notices of the running command; the renderer gives them on its own thread.
    CommandNotices m_notices;
    // Reads the cells under the cursor from the raster last rendered.
    std::unique_ptr<CellReader> m_cellReader;
    std::string m_cellReaderFailure;
};

// The main window while it exists.
extern TmainForm* mainForm;

} // namespace kartiva
