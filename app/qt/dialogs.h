#pragma once

#include "platform/color.h"
#include "raster/option_text.h"

#include <QObject>
#include <QString>

#include <optional>
#include <vector>

class QColor;
class QWidget;

namespace kartiva {

// Everything modal that the window shows goes through this interface, so that tests can answer
// the dialogs and read the message boxes without a person.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // An open-file dialog with one filter entry in the form "description|pattern", preset to
    // fileName (and so to its folder). Returns the full path chosen, or nothing on cancel. The
    // name need not exist.
    virtual std::optional<QString> OpenFile(QWidget* parent, const QString& filter, const QString& fileName) = 0;

    // The color dialog, preset to color, with the given custom colors. Returns the accepted
    // color as a direct color and leaves the custom colors as the user left them; on cancel
    // returns nothing (what it did to customColors is then not used).
    virtual std::optional<TColor> ChooseColor(QWidget* parent, TColor color, std::vector<TColor>& customColors) = 0;

    // A message box with one OK button and no icon.
    virtual void Message(QWidget* parent, const QString& text, const QString& caption) = 0;

    // The standard error box: stop icon, one OK button.
    virtual void Error(QWidget* parent, const QString& text, const QString& caption) = 0;

    // The options dialog, preset to `options`. Returns the options accepted, or nothing on cancel.
    virtual std::optional<CommandOptions> EditOptions(QWidget* parent, const CommandOptions& options) = 0;
};

// The dialogs of Qt Widgets.
class QtDialogs : public Dialogs {
public:
    std::optional<QString> OpenFile(QWidget* parent, const QString& filter, const QString& fileName) override;
    std::optional<TColor> ChooseColor(QWidget* parent, TColor color, std::vector<TColor>& customColors) override;
    void Message(QWidget* parent, const QString& text, const QString& caption) override;
    void Error(QWidget* parent, const QString& text, const QString& caption) override;
    std::optional<CommandOptions> EditOptions(QWidget* parent, const CommandOptions& options) override;
};

// A filter "description|pattern" (patterns separated by ";") as a Qt name filter that lists the
// files whatever the case of their names: "Idrisi (*.rdc)|*.RDC" gives
// "Idrisi (*.rdc) (*.[rR][dD][cC])". The dialog hides the last parenthesis, so the person sees
// the description alone.
QString QtNameFilter(const QString& filter);

// True when the file's name matches one of the filter's patterns, whatever the case:
// "p.TXT" matches "Text ( tab delimited ) (*.txt)|*.TXT", "valle.rdc" does not.
bool MatchesFilter(const QString& filter, const QString& fileName);

// Message box texts separate their lines by a lone carriage return; Qt's labels break lines only
// at line feeds, so a lone CR is shown as one.
QString MessageBoxDisplayText(const QString& text);

QColor ToQColor(TColor color);
TColor ToTColor(const QColor& color);

// The window's open dialog: a filter that each command sets before showing it, and the file
// name chosen last, which presets the next showing.
class OpenDialog : public QObject {
public:
    OpenDialog(Dialogs& dialogs, QWidget* owner);

    QString Filter;
    QString FileName;

    // True when the user chose a file; FileName then holds its full path, and the part of the
    // owner's window that the dialog covered has been redrawn. On cancel FileName keeps its
    // previous value.
    bool Execute();

private:
    Dialogs& m_dialogs;
    QWidget* m_owner;
};

// The window's color dialog: one color of its own, shared by every swatch, and the custom
// colors, both kept only when the user accepts.
class ColorDialog : public QObject {
public:
    ColorDialog(Dialogs& dialogs, QWidget* owner);

    TColor Color = clRed;
    std::vector<TColor> CustomColors;

    bool Execute();

private:
    Dialogs& m_dialogs;
    QWidget* m_owner;
};

} // namespace kartiva
