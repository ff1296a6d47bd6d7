#include "main_form.h"

#include "application.h"
#include "form_layout.h"
#include "overlay/overlay.h"
#include "preview_layer.h"
#include "raster/rdc_reader.h"
#include "raster/renderer.h"
#include "window_frame.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QWindow>

#include <exception>

namespace kartiva {

TmainForm* mainForm = nullptr;

const char* const TmainForm::kCreditsText =
    "   Kartiva\r"
    " kartiva@example.org\r"
    "    Tel. +00 000 000 000  Ciudad Ejemplo, Pais Ejemplo";

namespace {

std::string ToPath(const QString& fileName) { return QFile::encodeName(fileName).toStdString(); }

QLabel* MakeLabel(QWidget* parent, const char* caption, int left, int top)
{
    auto* label = new QLabel(QString::fromUtf8(caption), parent);
    QFont bold = WindowFont();
    bold.setBold(true);
    label->setFont(bold);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, ToQColor(clSilver));
    palette.setColor(QPalette::WindowText, ToQColor(clWindowText));
    label->setPalette(palette);
    // Without a role of its own a child takes the window's (the button face): set it, so that
    // the label fills its rectangle with its own silver.
    label->setBackgroundRole(QPalette::Window);
    label->setAutoFillBackground(true);
    label->setAttribute(Qt::WA_NoMousePropagation);
    // Labels size themselves to their caption, keeping their left and top.
    label->move(left, top);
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
        for (int i = 0; i < m_combo->count(); ++i) {
            const QString item = m_combo->itemText(i);
            if (item.startsWith(text, Qt::CaseInsensitive)) {
                edit->setText(item);
                edit->setSelection(int(text.size()), int(item.size() - text.size()));
                return;
            }
        }
    }

    QComboBox* m_combo;
    bool m_typedCharacter = false;
};

// Shows the live preview for the time of one rendering and ends it however the rendering ends.
class PreviewScope {
public:
    explicit PreviewScope(PreviewLayer& layer) : m_layer(layer) { m_layer.Begin(); }
    ~PreviewScope() { m_layer.Finish(); }
    PreviewScope(const PreviewScope&) = delete;
    PreviewScope& operator=(const PreviewScope&) = delete;

private:
    PreviewLayer& m_layer;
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
    resize(598, 494);

    CreateControls();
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
    // control lies above them, and a later one of them over an earlier one.
    marcoAdd = new Shape(this, clSilver);
    marcoAdd->setGeometry(445, 117, 145, 145);
    Label1 = MakeLabel(this, "Tamaño", 456, 181);
    Label2 = MakeLabel(this, "Forma", 456, 149);
    marcoIMG = new Shape(this, clWhite);
    marcoIMG->setGeometry(3, 3, 404, 350);
    Image1 = new ImageView(this);
    Image1->setGeometry(5, 5, 400, 340);
    Label3 = MakeLabel(this, "Color", 461, 213);
    ccAdd = new Shape(this, clRed);
    ccAdd->setGeometry(509, 205, 68, 22);
    ccBase1 = new Shape(this, clWhite);
    ccBase1->setGeometry(456, 29, 13, 28);
    ccBase2 = new Shape(this, clBlack);
    ccBase2->setGeometry(569, 29, 13, 28);

    cmd_add = new QPushButton(QStringLiteral("Superponer Puntos"), this);
    cmd_add->setGeometry(453, 101, 128, 29);

    comboForma = new QComboBox(this);
    comboForma->setEditable(true);
    comboForma->setInsertPolicy(QComboBox::NoInsert);
    comboForma->addItems({QStringLiteral("Puntos"), QStringLiteral("Circulo"), QStringLiteral("Triangulo"),
                          QStringLiteral("Cuadrado")});
    comboForma->setCurrentIndex(0);
    new ItemCompletion(comboForma);
    comboForma->setGeometry(502, 145, 78, 21);

    RST_base = new QLineEdit(this);
    RST_base->setGeometry(456, 4, 106, 21);
    // The whole path, which the narrow field cannot show, is its tool tip.
    connect(RST_base, &QLineEdit::textChanged, RST_base, &QWidget::setToolTip);

    cmd_RST = new QPushButton(QStringLiteral("..."), this);
    cmd_RST->setGeometry(566, 4, 17, 22);

    sTam = new SpinEdit(this);
    sTam->MinValue = 1;
    sTam->MaxValue = 20;
    sTam->setMaxLength(3);
    sTam->SetValue(1);
    sTam->setGeometry(509, 173, 70, 22);

    barColor = new QSlider(Qt::Horizontal, this);
    barColor->setRange(1, 11);
    barColor->setValue(6);
    barColor->setPageStep(1);
    barColor->setSingleStep(1);
    barColor->setTickInterval(1);
    barColor->setTickPosition(QSlider::TicksBothSides);
    barColor->setGeometry(469, 28, 100, 30);

    ckText = new QCheckBox(QStringLiteral("     Agregar Etiquetas"), this);
    QPalette silver = ckText->palette();
    silver.setColor(QPalette::Window, ToQColor(clSilver));
    ckText->setPalette(silver);
    ckText->setBackgroundRole(QPalette::Window);
    ckText->setAutoFillBackground(true);
    ckText->setGeometry(461, 237, 121, 17);

    OpenDialog1 = new OpenDialog(m_dialogs, this);
    ColorDialog1 = new ColorDialog(m_dialogs, this);
    ColorDialog1->Color = clRed;

    for (QWidget* control : std::initializer_list<QWidget*>{cmd_add, comboForma, RST_base, cmd_RST, sTam, barColor, ckText})
        control->setAttribute(Qt::WA_NoMousePropagation);

    QWidget* const tabOrder[] = {cmd_add, comboForma, RST_base, cmd_RST, sTam, barColor, ckText};
    for (std::size_t i = 0; i + 1 < std::size(tabOrder); ++i)
        QWidget::setTabOrder(tabOrder[i], tabOrder[i + 1]);

    m_preview = new PreviewLayer(this, marcoIMG);

    connect(cmd_add, &QPushButton::clicked, this, [this] { RunHandler([this] { cmd_addClick(cmd_add); }); });
    connect(cmd_RST, &QPushButton::clicked, this, [this] { RunHandler([this] { cmd_RSTClick(cmd_RST); }); });
    Image1->OnDblClick = [this] { RunHandler([this] { Image1DblClick(Image1); }); };
    Image1->Guard = [this](const std::function<void()>& step) { RunHandler(step); };
}

void TmainForm::RunHandler(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        m_dialogs.Error(this, ErrorBoxMessage(e), QGuiApplication::applicationDisplayName());
    }
}

void TmainForm::FormCreate(QObject*)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect screenRect = screen ? screen->geometry() : QRect(0, 0, 640, 480);

    // The outer size includes the title bar and borders. Before the window is mapped the window
    // manager has not framed it yet, so the margins are usually still 0 here: the outer size is
    // laid out as asked, and PlaceOuterWindow fits the client area to the real frame later.
    create();
    const OuterSize asked = AskedWindowSize(screenRect.height());
    m_frameMargins = FrameMargins();
    setFixedSize(std::max(0, asked.width - m_frameMargins.left() - m_frameMargins.right()),
                 std::max(0, asked.height - m_frameMargins.top() - m_frameMargins.bottom()));

    const QSize granted = frameGeometry().size();
    const FormPlacement p = PlaceForm(screenRect.width(), screenRect.height(), granted.width(), granted.height(),
                                      marcoIMG->x(), RST_base->x());
    m_outerGeometry = QRect(screenRect.left() + p.left, screenRect.top() + p.top, granted.width(), granted.height());
    move(m_outerGeometry.topLeft());
    marcoIMG->resize(p.frameSide, p.frameSide);
    Image1->resize(p.imageSide, p.imageSide);
    for (QWidget* control : std::initializer_list<QWidget*>{RST_base, cmd_RST, ccBase1, ccBase2, barColor, cmd_add, marcoAdd,
                                                            Label1, Label2, Label3, comboForma, sTam, ccAdd, ckText})
        control->move(control->x() + p.shift, control->y());
}

QMargins TmainForm::FrameMargins() const
{
    // The window manager's own word where it gives one; Qt learns of the frame only later.
    if (const std::optional<QMargins> frame = WindowManagerFrame(this))
        return *frame;
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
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
    const QSize client(std::max(0, m_outerGeometry.width() - margins.left() - margins.right()),
                       std::max(0, m_outerGeometry.height() - margins.top() - margins.bottom()));
    setFixedSize(client);
    setGeometry(QRect(m_outerGeometry.topLeft() + QPoint(margins.left(), margins.top()), client));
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
    OpenDialog1->Filter = QStringLiteral("Idrisi (*.rdc)|*.RDC");
    if (!OpenDialog1->Execute())
        return;
    RenderChosenRdc();
}

void TmainForm::OpenRdcAtStart(const QString& fileName)
{
    OpenDialog1->Filter = QStringLiteral("Idrisi (*.rdc)|*.RDC");
    OpenDialog1->FileName = fileName;
    RunHandler([this] { RenderChosenRdc(); });
}

void TmainForm::RenderChosenRdc()
{
    const QString fileName = OpenDialog1->FileName;
    const std::string path = ToPath(fileName);
    ReadRdcFile(m_state, path, [&] {
        RST_base->setText(fileName);
        // The field is far narrower than most paths: it shows the end, the file's own name.
        RST_base->end(false);
        // Shown now, with the whole window: the closed dialog leaves its picture on the screen
        // until the window repaints, and nothing repaints it while the raster is painted.
        repaint();
    });
    std::string image1;
    {
        PreviewScope preview(*m_preview);
        image1 = RenderRstFile(m_state, path, ccBase1->BrushColor(), ccBase2->BrushColor(), m_preview);
    }
    Image1->LoadPicture(image1);
}

void TmainForm::cmd_addClick(QObject*)
{
    if (RST_base->text().toLocal8Bit().size() < 4) {
        m_dialogs.Message(this, QStringLiteral("Abra primero un Archivo IDRISI"), QStringLiteral("Atención!"));
        return;
    }
    OpenDialog1->Filter = QStringLiteral("Text ( tab delimited ) (*.txt)|*.TXT");
    if (!OpenDialog1->Execute())
        return;
    OverlayOptions options;
    options.labels = ckText->isChecked();
    const std::string image = OverlayPoints(m_state, ToPath(OpenDialog1->FileName),
                                            comboForma->currentText().toLocal8Bit().toStdString(), sTam->Value(),
                                            ccAdd->BrushColor(), options)
                                  .path;
    Image1->LoadPicture(image);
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
    m_dialogs.Message(this, QString::fromUtf8(kCreditsText), QStringLiteral("Programado por : "));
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
