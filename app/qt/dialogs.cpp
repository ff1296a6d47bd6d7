#include "dialogs.h"

#include "options_dialog.h"

#include <QApplication>
#include <QColorDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTimer>
#include <QWindow>

namespace kartiva {

namespace {

// X keeps no copy of what a window covers. When a dialog closes, the window under it shows the
// dialog's last picture until the window manager has taken the dialog's frame away and the
// window has redrawn the part it uncovered. The commands that follow a file dialog paint for a
// long while without handling events, so that picture would stay on the screen all along.
// This watch notes where a dialog closed over the owner's window, and then waits (holding
// input back, and for at most kSettleMs) until the owner has been told to redraw.
class UncoverWatch : public QObject {
public:
    explicit UncoverWatch(QWidget* owner) : m_owner(owner ? owner->window() : nullptr)
    {
        if (m_owner)
            qApp->installEventFilter(this);
    }
    ~UncoverWatch() override
    {
        if (m_owner)
            qApp->removeEventFilter(this);
    }
    UncoverWatch(const UncoverWatch&) = delete;
    UncoverWatch& operator=(const UncoverWatch&) = delete;

    void WaitUntilUncovered()
    {
        if (!m_owner || m_exposed || !m_owner->isVisible() || !m_covered.intersects(m_owner->frameGeometry()))
            return;
        QEventLoop loop;
        m_loop = &loop;
        QTimer::singleShot(kSettleMs, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        m_loop = nullptr;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget->isWindow() && widget != m_owner) {
                m_covered |= widget->frameGeometry();
                m_exposed = false;
            }
        } else if (event->type() == QEvent::Expose && watched == m_owner->windowHandle() && !m_covered.isEmpty()) {
            m_exposed = true;
            if (m_loop)
                m_loop->quit();
        }
        return false;
    }

private:
    static constexpr int kSettleMs = 250;

    QWidget* m_owner;
    QRect m_covered;
    bool m_exposed = false;
    QEventLoop* m_loop = nullptr;
};

// A message box is as wide as its text, and the window manager cuts a caption wider than that
// ("Kartiva - E... vos IDRISI"). The box is widened so that the whole caption fits in the title
// bar beside the window manager's buttons.
void FitCaption(QMessageBox& box)
{
    const QFontMetrics title(QFontDatabase::systemFont(QFontDatabase::TitleFont));
    // Room for the title bar's icon and buttons, and the title font being larger than the system's.
    const int wanted = title.horizontalAdvance(box.windowTitle()) * 5 / 4 + 160;
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

} // namespace

QString QtNameFilter(const QString& filter)
{
    const qsizetype bar = filter.indexOf(QLatin1Char('|'));
    const QString description = bar < 0 ? filter : filter.left(bar);
    const QString patterns = bar < 0 ? QString() : filter.mid(bar + 1);

    QString qtPatterns;
    for (const QString& pattern : patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (!qtPatterns.isEmpty())
            qtPatterns += QLatin1Char(' ');
        for (const QChar c : pattern.trimmed()) {
            const QChar lower = c.toLower();
            const QChar upper = c.toUpper();
            if (lower != upper)
                qtPatterns += QLatin1Char('[') + lower + upper + QLatin1Char(']');
            else
                qtPatterns += c;
        }
    }
    return description + QStringLiteral(" (") + qtPatterns + QLatin1Char(')');
}

bool MatchesFilter(const QString& filter, const QString& fileName)
{
    const qsizetype bar = filter.indexOf(QLatin1Char('|'));
    const QString name = QFileInfo(fileName).fileName();
    for (const QString& pattern : filter.mid(bar + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern.trimmed()),
                                    QRegularExpression::CaseInsensitiveOption);
        if (bar >= 0 && re.match(name).hasMatch())
            return true;
    }
    return false;
}

QString MessageBoxDisplayText(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool loneCr = text[i] == QLatin1Char('\r') && (i + 1 == text.size() || text[i + 1] != QLatin1Char('\n'));
        shown += loneCr ? QChar(QLatin1Char('\n')) : text[i];
    }
    return shown;
}

QColor ToQColor(TColor color)
{
    const std::uint32_t rgb = ColorToRgb(color);
    return QColor(RedOf(rgb), GreenOf(rgb), BlueOf(rgb));
}

TColor ToTColor(const QColor& color)
{
    return static_cast<TColor>(MakeRgb(std::uint8_t(color.red()), std::uint8_t(color.green()), std::uint8_t(color.blue())));
}

std::optional<QString> QtDialogs::OpenFile(QWidget* parent, const QString& filter, const QString& fileName)
{
    QFileDialog dialog(parent);
    // Qt's own dialog everywhere: the same behaviour on every desktop, and the one the tests drive.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // AnyFile: a typed name is taken as it is; opening it is the command's business.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilter(QtNameFilter(filter));
    if (!fileName.isEmpty()) {
        dialog.setDirectory(QFileInfo(fileName).absolutePath());
        // The last file presets the name only where it is one of the files listed: the raster
        // just opened is no points file.
        if (MatchesFilter(filter, fileName))
            dialog.selectFile(fileName);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

std::optional<TColor> QtDialogs::ChooseColor(QWidget* parent, TColor color, std::vector<TColor>& customColors)
{
    // Qt keeps one set of custom colors for the whole program; it is loaded from and saved to
    // the caller's set, so that a cancelled dialog leaves no trace.
    const int count = QColorDialog::customCount();
    customColors.resize(std::size_t(count), clWhite);
    for (int i = 0; i < count; ++i)
        QColorDialog::setCustomColor(i, ToQColor(customColors[std::size_t(i)]));

    QColorDialog dialog(ToQColor(color), parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    for (int i = 0; i < count; ++i)
        customColors[std::size_t(i)] = ToTColor(QColorDialog::customColor(i));
    return ToTColor(dialog.selectedColor());
}

void QtDialogs::Message(QWidget* parent, const QString& text, const QString& caption)
{
    QMessageBox box(QMessageBox::NoIcon, caption, MessageBoxDisplayText(text), QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    FitCaption(box);
    box.exec();
}

void QtDialogs::Error(QWidget* parent, const QString& text, const QString& caption)
{
    QMessageBox box(QMessageBox::Critical, caption, MessageBoxDisplayText(text), QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    FitCaption(box);
    box.exec();
}

std::optional<CommandOptions> QtDialogs::EditOptions(QWidget* parent, const CommandOptions& options)
{
    OptionsDialog dialog(parent);
    dialog.SetOptions(options);
    dialog.PickColor = [this, &dialog](TColor color) {
        std::vector<TColor> customs;
        return ChooseColor(&dialog, color, customs);
    };
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Options();
}

OpenDialog::OpenDialog(Dialogs& dialogs, QWidget* owner) : QObject(owner), m_dialogs(dialogs), m_owner(owner) {}

bool OpenDialog::Execute()
{
    UncoverWatch watch(m_owner);
    const std::optional<QString> chosen = m_dialogs.OpenFile(m_owner, Filter, FileName);
    if (!chosen)
        return false;
    // The command that follows starts on a window that shows none of the dialog.
    watch.WaitUntilUncovered();
    FileName = *chosen;
    return true;
}

ColorDialog::ColorDialog(Dialogs& dialogs, QWidget* owner) : QObject(owner), m_dialogs(dialogs), m_owner(owner) {}

bool ColorDialog::Execute()
{
    std::vector<TColor> customs = CustomColors;
    const std::optional<TColor> chosen = m_dialogs.ChooseColor(m_owner, Color, customs);
    if (!chosen)
        return false;
    Color = *chosen;
    CustomColors = std::move(customs);
    return true;
}

} // namespace kartiva
