#include "main_form.h"

#include "app/rules/command_messages.h"
#include "app/rules/cursor_readout.h"
#include "application.h"
#include "app/rules/form_design.h"
#include "app/rules/form_layout.h"
#include "app/rules/window_commands.h"
#include "overlay/overlay.h"
#include "platform/helper_thread.h"
#include "preview_layer.h"
#include "raster/cell_value.h"
#include "raster/rdc_reader.h"
#include "raster/renderer.h"
#include "window_frame.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSlider>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <string_view>
#include <utility>
#include <cmath>
#include <exception>
#include <filesystem>

namespace kartiva {

TmainForm* mainForm = nullptr;

const char* const TmainForm::kCreditsText = kartiva::kCreditsText;

namespace {

std::string ToPath(const QString& fileName) { return QFile::encodeName(fileName).toStdString(); }

// A path's file name as the message line shows it.
std::string DisplayName(const std::string& path)
{
    return ShownFileName(QFile::decodeName(QByteArray::fromStdString(path)).toUtf8().toStdString());
}

QString Text(std::string_view utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }

// A control's designed rectangle.
QRect DesignedRect(Control id)
{
    const ControlDesign& d = Design(id);
    return QRect(d.left, d.top, d.width, d.height);
}

// The busy cursor, and the mark that a command runs, for the time of one command.
class BusyScope {
public:
    explicit BusyScope(bool& busy) : m_busy(busy)
    {
        m_busy = true;
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~BusyScope()
    {
        QApplication::restoreOverrideCursor();
        m_busy = false;
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& m_busy;
};

// Runs `work` on a helper thread while this thread goes on showing the window: it repaints, and
// `tick` runs every `intervalMs`, but input waits until the work is over, as it would if the
// work ran here. What the work raises is raised here.
void RunOnHelper(const std::function<void()>& work, int intervalMs, const std::function<void()>& tick)
{
    std::atomic<bool> done {false};
    HelperThread helper;
    helper.Start([&] {
        struct MarkDone {
            std::atomic<bool>& done;
            ~MarkDone() { done = true; }
        } mark {done};
        work();
    });
    QEventLoop loop;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(intervalMs);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (tick)
            tick();
        if (done)
            loop.quit();
    });
    timer.start();
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    helper.Wait();
}

QLabel* MakeLabel(QWidget* parent, Control id)
{
    const ControlDesign& design = Design(id);
    auto* label = new QLabel(Text(design.caption), parent);
    QFont bold = WindowFont();
    bold.setBold(true);
    label->setFont(bold);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, ToQColor(design.brush));
    palette.setColor(QPalette::WindowText, ToQColor(clWindowText));
    label->setPalette(palette);
    // Without a role of its own a child takes the window's (the button face): set it, so that
    // the label fills its rectangle with its own silver.
    label->setBackgroundRole(QPalette::Window);
    label->setAutoFillBackground(true);
    label->setAttribute(Qt::WA_NoMousePropagation);
    // Labels size themselves to their caption, keeping their left and top.
    label->move(design.left, design.top);
    label->resize(label->sizeHint());
    return label;
}

// Typing into the combo box completes the text from the first item that begins with it, whatever
// the case, and takes the item's own spelling: "tri" becomes "Triangulo" with "angulo" selected,
// so that the text matches the item exactly. Only a typed character completes; deleting, pasting
// and moving do not.
class ItemCompletion : public QObject {
public:
    explicit ItemCompletion(QComboBox* combo) : QObject(combo), m_combo(combo)
    {
        combo->setCompleter(nullptr);
        // Keys typed by a person reach the combo box, which has the focus and hands them to its
        // line edit directly, past the line edit's event filters: both are watched.
        combo->installEventFilter(this);
        combo->lineEdit()->installEventFilter(this);
        connect(combo->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) { Complete(text); });
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const QString typed = static_cast<QKeyEvent*>(event)->text();
            m_typedCharacter = typed.size() == 1 && typed[0].isPrint();
        }
        return false;
    }

private:
    void Complete(const QString& text)
    {
        QLineEdit* edit = m_combo->lineEdit();
        const bool typedCharacter = m_typedCharacter;
        m_typedCharacter = false;
        if (!typedCharacter || text.isEmpty() || edit->cursorPosition() != text.size())
            return;
        const int index = CompletionItem(text.toUtf8().toStdString());
        if (index < 0 || index >= m_combo->count())
            return;
        const QString item = m_combo->itemText(index);
        edit->setText(item);
        edit->setSelection(int(text.size()), int(item.size() - text.size()));
    }

    QComboBox* m_combo;
    bool m_typedCharacter = false;
};

} // namespace

TmainForm::TmainForm(Dialogs& dialogs, QWidget* parent) : QWidget(parent), m_dialogs(dialogs)
{
    mainForm = this;
    setWindowTitle(QString::fromUtf8(kWindowCaption));
    setWindowIcon(ApplicationIcon());
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    setFont(WindowFont());
    resize(kDesignClientWidth, kDesignClientHeight);

    CreateControls();
    CreateAddedControls();
    setAcceptDrops(true);
    m_state.notify = [this](const std::string& path, const std::string& text) {
        m_notices.Add(std::filesystem::path(path).filename().string() + ": " + text);
    };
    qApp->installEventFilter(this);
    m_frameWatcher = std::make_unique<WindowFrameWatcher>(this, [this] {
        QMetaObject::invokeMethod(this, [this] { PlaceOuterWindow(); }, Qt::QueuedConnection);
    });
    FormCreate(this);
    cmd_add->setFocus();
}

TmainForm::~TmainForm()
{
    if (qApp)
        qApp->removeEventFilter(this);
    if (mainForm == this)
        mainForm = nullptr;
}

void TmainForm::CreateControls()
{
    // Created in the window's order: shapes, labels and the image view first, so that every other
    // control lies above them, and a later one of them over an earlier one. Where each goes, what
    // it says and its colours are the design's (app/rules/form_design.h).
    const auto shape = [this](Control id) {
        auto* s = new Shape(this, Design(id).brush);
        s->setGeometry(DesignedRect(id));
        return s;
    };
    marcoAdd = shape(Control::marcoAdd);
    Label1 = MakeLabel(this, Control::Label1);
    Label2 = MakeLabel(this, Control::Label2);
    marcoIMG = shape(Control::marcoIMG);
    Image1 = new ImageView(this);
    Image1->setGeometry(DesignedRect(Control::Image1));
    Label3 = MakeLabel(this, Control::Label3);
    ccAdd = shape(Control::ccAdd);
    ccBase1 = shape(Control::ccBase1);
    ccBase2 = shape(Control::ccBase2);

    cmd_add = new QPushButton(Text(Design(Control::cmd_add).caption), this);
    cmd_add->setGeometry(DesignedRect(Control::cmd_add));

    comboForma = new QComboBox(this);
    comboForma->setEditable(true);
    comboForma->setInsertPolicy(QComboBox::NoInsert);
    for (const std::string_view item : kShapeItems)
        comboForma->addItem(Text(item));
    comboForma->setCurrentIndex(CompletionItem(Design(Control::comboForma).caption));
    new ItemCompletion(comboForma);
    comboForma->setGeometry(DesignedRect(Control::comboForma));

    RST_base = new QLineEdit(Text(Design(Control::RST_base).caption), this);
    RST_base->setGeometry(DesignedRect(Control::RST_base));
    // The whole path, which the narrow field cannot show, is its tool tip.
    connect(RST_base, &QLineEdit::textChanged, RST_base, &QWidget::setToolTip);

    cmd_RST = new QPushButton(Text(Design(Control::cmd_RST).caption), this);
    cmd_RST->setGeometry(DesignedRect(Control::cmd_RST));

    sTam = new SpinEdit(this);
    sTam->MinValue = kSizeSpin.minValue;
    sTam->MaxValue = kSizeSpin.maxValue;
    sTam->setMaxLength(kSizeSpin.maxLength);
    sTam->SetValue(kSizeSpin.value);
    sTam->setGeometry(DesignedRect(Control::sTam));

    barColor = new QSlider(Qt::Horizontal, this);
    barColor->setRange(kColorBar.minValue, kColorBar.maxValue);
    barColor->setValue(kColorBar.position);
    barColor->setPageStep(kColorBar.pageSize);
    barColor->setSingleStep(1);
    barColor->setTickInterval(kColorBar.frequency);
    barColor->setTickPosition(QSlider::TicksBothSides);
    barColor->setGeometry(DesignedRect(Control::barColor));

    ckText = new QCheckBox(Text(Design(Control::ckText).caption), this);
    QPalette silver = ckText->palette();
    silver.setColor(QPalette::Window, ToQColor(Design(Control::ckText).brush));
    ckText->setPalette(silver);
    ckText->setBackgroundRole(QPalette::Window);
    ckText->setAutoFillBackground(true);
    ckText->setGeometry(DesignedRect(Control::ckText));

    OpenDialog1 = new OpenDialog(m_dialogs, this);
    ColorDialog1 = new ColorDialog(m_dialogs, this);
    ColorDialog1->Color = kColorDialogStart;

    for (QWidget* control : std::initializer_list<QWidget*>{cmd_add, comboForma, RST_base, cmd_RST, sTam, barColor, ckText})
        control->setAttribute(Qt::WA_NoMousePropagation);

    // The tab order of the design.
    std::vector<std::pair<int, QWidget*>> stops;
    for (const ControlDesign& design : FormControls())
        if (design.tabOrder > 0 && Widget(design.id))
            stops.emplace_back(design.tabOrder, Widget(design.id));
    std::sort(stops.begin(), stops.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i + 1 < stops.size(); ++i)
        QWidget::setTabOrder(stops[i].second, stops[i + 1].second);

    m_preview = new PreviewLayer(this, marcoIMG);

    connect(cmd_add, &QPushButton::clicked, this, [this] { RunHandler([this] { cmd_addClick(cmd_add); }); });
    connect(cmd_RST, &QPushButton::clicked, this, [this] { RunHandler([this] { cmd_RSTClick(cmd_RST); }); });
    Image1->OnDblClick = [this] { RunHandler([this] { Image1DblClick(Image1); }); };
    Image1->Guard = [this](const std::function<void()>& step) { RunHandler(step); };
}

QWidget* TmainForm::Widget(Control id) const
{
    switch (id) {
    case Control::marcoAdd: return marcoAdd;
    case Control::Label1: return Label1;
    case Control::Label2: return Label2;
    case Control::marcoIMG: return marcoIMG;
    case Control::Image1: return Image1;
    case Control::Label3: return Label3;
    case Control::ccAdd: return ccAdd;
    case Control::ccBase1: return ccBase1;
    case Control::ccBase2: return ccBase2;
    case Control::cmd_add: return cmd_add;
    case Control::comboForma: return comboForma;
    case Control::RST_base: return RST_base;
    case Control::cmd_RST: return cmd_RST;
    case Control::sTam: return sTam;
    case Control::barColor: return barColor;
    case Control::ckText: return ckText;
    case Control::cmd_options: return cmd_options;
    case Control::messageLine: return messageLine;
    case Control::cursorReadout: return cursorReadout;
    }
    return nullptr;
}

void TmainForm::CreateAddedControls()
{
    cmd_options = new QPushButton(Text(Design(Control::cmd_options).caption), this);
    cmd_options->setGeometry(DesignedRect(Control::cmd_options));
    cmd_options->setAttribute(Qt::WA_NoMousePropagation);
    QWidget::setTabOrder(ckText, cmd_options);
    connect(cmd_options, &QPushButton::clicked, this, [this] { RunHandler([this] { cmd_optionsClick(cmd_options); }); });

    messageLine = new QLabel(this);
    messageLine->setGeometry(DesignedRect(Control::messageLine));
    cursorReadout = new QLabel(this);
    cursorReadout->setGeometry(DesignedRect(Control::cursorReadout));
    for (QLabel* label : {messageLine, cursorReadout}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setAttribute(Qt::WA_NoMousePropagation);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }

    Image1->OnCursor = [this](std::optional<QPoint> pixel) { ShowCursorReadout(pixel); };
    const auto zoomKeys = [this](std::initializer_list<QKeySequence> keys, bool in) {
        for (const QKeySequence& key : keys) {
            auto* shortcut = new QShortcut(key, this);
            connect(shortcut, &QShortcut::activated, this, [this, in] { RunHandler([this, in] { ZoomByKey(in); }); });
        }
    };
    zoomKeys({QKeySequence::ZoomIn, QKeySequence(Qt::ControlModifier | Qt::Key_Equal), QKeySequence(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Plus)},
             true);
    zoomKeys({QKeySequence::ZoomOut, QKeySequence(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Minus)}, false);
}

void TmainForm::RunHandler(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        const QString text = ErrorBoxMessage(e);
        ShowMessage(FailureMessage(text.toUtf8().toStdString()));
        m_dialogs.Error(this, text, QGuiApplication::applicationDisplayName());
    }
}

void TmainForm::ShowMessage(const std::string& text)
{
    messageLine->setText(QString::fromUtf8(m_notices.Below(text)));
    messageLine->setToolTip(messageLine->text());
}

void TmainForm::ShowCursorReadout(std::optional<QPoint> pixel)
{
    if (!pixel || m_busy || m_state.rdcName.empty()) {
        cursorReadout->clear();
        return;
    }
    if (!m_cellReader && m_cellReaderFailure.empty()) {
        try {
            m_cellReader = std::make_unique<CellReader>(m_state.rasterInfo, m_state.rdcName);
        } catch (const std::exception& e) {
            m_cellReaderFailure = ErrorBoxMessage(e).toUtf8().toStdString();
        }
    }
    // The picture's pixels are the raster's cells when it has the raster's size; an image of
    // another size (a failed rendering of another raster left the last one shown) has none.
    const RSTinfo& info = m_state.rasterInfo;
    const QSize cells = m_cellReader ? QSize(m_cellReader->Columns(), m_cellReader->Rows()) : Image1->PictureSize();
    if (Image1->PictureSize() != cells) {
        cursorReadout->clear();
        return;
    }
    std::string text;
    if (!m_cellReader) {
        text = CursorReadoutText(info, pixel->x(), pixel->y(), m_cellReaderFailure);
    } else {
        // A value that cannot be read is said in the read-out's place: a box at every move of
        // the pointer would make the window unusable.
        try {
            text = CursorReadoutText(info, pixel->x(), pixel->y(), m_cellReader->Read(pixel->x(), pixel->y()));
        } catch (const std::exception& e) {
            text = CursorReadoutText(info, pixel->x(), pixel->y(), ErrorBoxMessage(e).toUtf8().toStdString());
        }
    }
    cursorReadout->setText(QString::fromUtf8(text));
}

void TmainForm::ZoomByKey(bool in)
{
    // Around the pointer when it is over the view, else around the view's centre.
    QPoint around = Image1->mapFromGlobal(QCursor::pos());
    if (!Image1->rect().contains(around))
        around = Image1->rect().center();
    Image1->ZoomStep(around, in);
}

void TmainForm::cmd_optionsClick(QObject*)
{
    const std::optional<CommandOptions> chosen = m_dialogs.EditOptions(this, m_options);
    if (!chosen)
        return;
    m_options = *chosen;
    if (SaveOptions)
        SaveOptions(m_options);
}

qreal TmainForm::ScreenRatio() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1;
}

int TmainForm::ToLogical(int devicePixels) const { return int(std::lround(devicePixels / ScreenRatio())); }

void TmainForm::FormCreate(QObject*)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect screenRect = screen ? screen->geometry() : QRect(0, 0, 640, 480);
    // The layout is worked out in Qt's pixels, in which the controls have their designed sizes:
    // at 100 % they are the screen's device pixels; at a larger scale the whole window grows
    // with its controls, as a desktop scales a program laid out in pixels, and the column of
    // controls keeps its room beside the image. The window manager's frame is measured in
    // device pixels and turned into Qt's.
    const qreal ratio = ScreenRatio();
    const auto device = [ratio](int logical) { return int(std::lround(logical * ratio)); };

    // The outer size includes the title bar and borders. Before the window is mapped the window
    // manager has not framed it yet, so the margins are usually still 0 here: the outer size is
    // laid out as asked, and PlaceOuterWindow fits the client area to the real frame later.
    create();
    const OuterSize asked = AskedWindowSize(screenRect.height());
    m_frameMargins = FrameMargins();
    setFixedSize(std::max(0, asked.width - ToLogical(m_frameMargins.left() + m_frameMargins.right())),
                 std::max(0, asked.height - ToLogical(m_frameMargins.top() + m_frameMargins.bottom())));

    const QSize granted = frameGeometry().size();
    const FormPlacement p =
        PlaceForm(screenRect.width(), screenRect.height(), granted.width(), granted.height(), marcoIMG->x(), RST_base->x());
    const QPoint outerTopLeft(screenRect.left() + p.left, screenRect.top() + p.top);
    m_outerGeometry = QRect(device(outerTopLeft.x()), device(outerTopLeft.y()), device(granted.width()), device(granted.height()));
    move(outerTopLeft);
    marcoIMG->resize(p.frameSide, p.frameSide);
    // Two designed pixels inside the frame on every side.
    Image1->resize(marcoIMG->width() - 4, marcoIMG->height() - 4);
    const int shift = p.shift;
    // The column of the design moves, the added controls with it.
    for (const ControlDesign& design : FormControls())
        if (design.moved)
            Widget(design.id)->move(Widget(design.id)->x() + shift, Widget(design.id)->y());
}

QMargins TmainForm::FrameMargins() const
{
    // The window manager's own word where it gives one, in device pixels; Qt learns of the
    // frame only later, and gives it in its own pixels.
    if (const std::optional<QMargins> frame = WindowManagerFrame(this))
        return *frame;
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    const qreal ratio = ScreenRatio();
    const auto device = [ratio](int logical) { return int(std::lround(logical * ratio)); };
    return QMargins(device(inner.left() - outer.left()), device(inner.top() - outer.top()),
                    device(outer.right() - inner.right()), device(outer.bottom() - inner.bottom()));
}

void TmainForm::PlaceOuterWindow()
{
    // Once the window manager has framed the window, its margins are known: the client area
    // shrinks by them and moves inside them, so that the outer window keeps the size and place
    // chosen at creation. The controls stay where FormCreate put them. The client geometry is
    // set directly, so that where the window lands does not depend on what Qt knows of the
    // frame at that moment.
    const QMargins margins = FrameMargins();
    if (margins == m_frameMargins)
        return;
    m_frameMargins = margins;
    const QSize client(ToLogical(std::max(0, m_outerGeometry.width() - margins.left() - margins.right())),
                       ToLogical(std::max(0, m_outerGeometry.height() - margins.top() - margins.bottom())));
    setFixedSize(client);
    setGeometry(QRect(QPoint(ToLogical(m_outerGeometry.left() + margins.left()), ToLogical(m_outerGeometry.top() + margins.top())),
                      client));
}

void TmainForm::moveEvent(QMoveEvent*)
{
    PlaceOuterWindow();
}

void TmainForm::resizeEvent(QResizeEvent*)
{
    PlaceOuterWindow();
}

void TmainForm::cmd_RSTClick(QObject*)
{
    OpenDialog1->Filter = Text(kRdcFilter);
    if (!OpenDialog1->Execute())
        return;
    RenderChosenRdc();
}

void TmainForm::OpenRdcAtStart(const QString& fileName)
{
    OpenDialog1->Filter = Text(kRdcFilter);
    OpenDialog1->FileName = fileName;
    RunHandler([this] { RenderChosenRdc(); });
}

void TmainForm::RenderChosenRdc()
{
    RenderRaster(*this, m_state, m_options, ToPath(OpenDialog1->FileName), ccBase1->BrushColor(), ccBase2->BrushColor(),
                 m_preview);
}

void TmainForm::ForgetCells()
{
    m_cellReader.reset();
    m_cellReaderFailure.clear();
    cursorReadout->clear();
}

void TmainForm::ShowRasterPath(const std::string& path)
{
    RST_base->setText(QFile::decodeName(QByteArray::fromStdString(path)));
    // The field is far narrower than most paths: it shows the end, the file's own name.
    RST_base->end(false);
    // Shown now, with the whole window: the closed dialog leaves its picture on the screen
    // until the window repaints, and nothing repaints it while the raster is painted.
    repaint();
}

void TmainForm::RunAside(const std::function<void()>& work, bool preview)
{
    BusyScope busy(m_busy);
    if (!preview) {
        RunOnHelper(work, kPreviewRepaintIntervalMs, {});
        return;
    }
    m_preview->Begin();
    try {
        RunOnHelper(work, kPreviewRepaintIntervalMs, [this] { m_preview->Flush(); });
    } catch (...) {
        // The view shows again what it showed before the rendering began.
        m_preview->Discard();
        throw;
    }
    m_preview->Finish();
}

CommandWindow::PictureSize TmainForm::ShowPicture(const std::string& path)
{
    Image1->LoadPicture(path);
    return {Image1->PictureSize().width(), Image1->PictureSize().height()};
}

std::string TmainForm::ShownName(const std::string& path) const { return DisplayName(path); }

void TmainForm::cmd_addClick(QObject*)
{
    if (!OverlayAllowed(std::size_t(RST_base->text().toLocal8Bit().size()))) {
        m_dialogs.Message(this, Text(kOpenFirstText), Text(kOpenFirstCaption));
        return;
    }
    OpenDialog1->Filter = Text(kPointsFilter);
    if (!OpenDialog1->Execute())
        return;
    OverlayChosenPoints();
}

void TmainForm::OverlayChosenPoints()
{
    OverlayPointsFile(*this, m_state, m_options, ToPath(OpenDialog1->FileName),
                      comboForma->currentText().toLocal8Bit().toStdString(), comboForma->currentText().toUtf8().toStdString(),
                      sTam->Value(), ccAdd->BrushColor(), ckText->isChecked());
}

void TmainForm::DropFile(const QString& fileName)
{
    if (DroppedFileCommand(fileName.toStdString()) == DroppedFile::Render) {
        OpenDialog1->Filter = Text(kRdcFilter);
        OpenDialog1->FileName = fileName;
        RenderChosenRdc();
        return;
    }
    if (!OverlayAllowed(std::size_t(RST_base->text().toLocal8Bit().size()))) {
        m_dialogs.Message(this, Text(kOpenFirstText), Text(kOpenFirstCaption));
        return;
    }
    OpenDialog1->Filter = Text(kPointsFilter);
    OpenDialog1->FileName = fileName;
    OverlayChosenPoints();
}

void TmainForm::dragEnterEvent(QDragEnterEvent* event)
{
    // One local file at a time, and none while a command runs.
    const QList<QUrl> urls = event->mimeData()->urls();
    if (!m_busy && urls.size() == 1 && urls.front().isLocalFile())
        event->acceptProposedAction();
}

void TmainForm::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (m_busy || urls.size() != 1 || !urls.front().isLocalFile())
        return;
    event->acceptProposedAction();
    const QString fileName = urls.front().toLocalFile();
    // Run once the drop is over, so that the program the file came from is not held meanwhile.
    QTimer::singleShot(0, this, [this, fileName] { RunHandler([this, fileName] { DropFile(fileName); }); });
}

void TmainForm::PickColor(Shape* swatch)
{
    if (ColorDialog1->Execute())
        swatch->SetBrushColor(ColorDialog1->Color);
}

void TmainForm::ccAddMouseUp(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, QPoint) { PickColor(ccAdd); }
void TmainForm::ccBase1MouseUp(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, QPoint) { PickColor(ccBase1); }
void TmainForm::ccBase2MouseUp(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, QPoint) { PickColor(ccBase2); }

void TmainForm::Image1DblClick(QObject*)
{
    Image1->SetProportional(!Image1->Proportional());
    Image1->repaint();
}

void TmainForm::FormDblClick(QObject*)
{
    m_dialogs.Message(this, Text(kartiva::kCreditsText), Text(kCreditsCaption));
}

void TmainForm::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        RunHandler([this] { FormDblClick(this); });
}

Shape* TmainForm::SwatchAt(QWidget* widget) const
{
    if (widget == ccAdd || widget == ccBase1 || widget == ccBase2)
        return static_cast<Shape*>(widget);
    return nullptr;
}

void TmainForm::SwatchMouseUp(Shape* swatch, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos)
{
    if (swatch == ccAdd)
        ccAddMouseUp(swatch, button, modifiers, pos);
    else if (swatch == ccBase1)
        ccBase1MouseUp(swatch, button, modifiers, pos);
    else
        ccBase2MouseUp(swatch, button, modifiers, pos);
}

bool TmainForm::eventFilter(QObject* watched, QEvent* event)
{
    // A left press on a swatch holds the mouse for it (Qt's implicit grab sends the release to the
    // widget that took the press), so a left release counts for the widget it is sent to. Qt holds
    // the other buttons too, but a right or middle release counts where it happens: for them the
    // swatch under the pointer decides.
    // The frame may be known by the time the window is first exposed; if it comes later, the
    // frame watcher reports it.
    if (event->type() == QEvent::Expose && watched == windowHandle()) {
        PlaceOuterWindow();
        return false;
    }
    // Enter and keypad Enter press a focused button of the window, as Space does.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* button = qobject_cast<QPushButton*>(watched);
        if (button && button->window() == this && button->isEnabled() && !key->isAutoRepeat() &&
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            button->click();
            return true;
        }
        return false;
    }
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    Shape* swatch = nullptr;
    if (mouse->button() == Qt::LeftButton)
        swatch = SwatchAt(widget);
    else
        swatch = SwatchAt(childAt(mapFromGlobal(mouse->globalPosition().toPoint())));
    if (!swatch)
        return false;
    const QPoint pos = swatch->mapFromGlobal(mouse->globalPosition().toPoint());
    const Qt::MouseButton button = mouse->button();
    const Qt::KeyboardModifiers modifiers = mouse->modifiers();
    RunHandler([&] { SwatchMouseUp(swatch, button, modifiers, pos); });
    return true;
}

} // namespace kartiva
