/*
 * Builds the options dialog's controls and moves a CommandOptions into and out of them. SetOptions
 * sets the three range buttons, the range field, the nodata check box and swatch, and the two
 * check boxes; Options reads them back and gives nothing while Values is checked and the typed
 * text does not read as a Values range. accept asks Options first and, when it gives nothing,
 * shows a message in the problem label and keeps the dialog open. The nodata color is kept in
 * m_noDataColor apart from its check box, so unchecking the box keeps the color for a later
 * checking.
 */
#include "options_dialog.h"

#include "dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kartiva {

OptionsDialog::OptionsDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Opciones"));

    auto* rangeBox = new QGroupBox(QStringLiteral("Rampa de colores"), this);
    rangeClassic = new QRadioButton(QStringLiteral("De 0 a max. value (cl\u00e1sico)"), rangeBox);
    rangeRdc = new QRadioButton(QStringLiteral("De min. value a max. value del .rdc"), rangeBox);
    rangeValues = new QRadioButton(QStringLiteral("Valores:"), rangeBox);
    rangeText = new QLineEdit(rangeBox);
    rangeText->setPlaceholderText(QStringLiteral("MIN:MAX"));
    // The group makes the three buttons exclusive, so checking one in SetOptions or by a click
    // unchecks the other two.
    auto* group = new QButtonGroup(this);
    for (QRadioButton* button : {rangeClassic, rangeRdc, rangeValues})
        group->addButton(button);
    auto* valuesRow = new QHBoxLayout;
    valuesRow->addWidget(rangeValues);
    valuesRow->addWidget(rangeText, 1);
    auto* rangeLayout = new QVBoxLayout(rangeBox);
    rangeLayout->addWidget(rangeClassic);
    rangeLayout->addWidget(rangeRdc);
    rangeLayout->addLayout(valuesRow);
    // Typing a range chooses it.
    connect(rangeText, &QLineEdit::textEdited, rangeValues, [this] { rangeValues->setChecked(true); });

    noDataOn = new QCheckBox(QStringLiteral("Color de las celdas sin datos (flag y NaN):"), this);
    noDataColor = new QPushButton(this);
    noDataColor->setFixedSize(40, 20);
    noDataColor->setAccessibleName(QStringLiteral("Color de las celdas sin datos"));
    // Without a PickColor hook the button does nothing. A chosen color also checks the box, so
    // picking a color puts it to use; a cancel leaves both the color and the box as they were.
    connect(noDataColor, &QPushButton::clicked, this, [this] {
        if (!PickColor)
            return;
        if (const std::optional<TColor> chosen = PickColor(m_noDataColor)) {
            m_noDataColor = *chosen;
            noDataOn->setChecked(true);
            ShowNoDataColor();
        }
    });
    auto* noDataRow = new QHBoxLayout;
    noDataRow->addWidget(noDataOn);
    noDataRow->addWidget(noDataColor);
    noDataRow->addStretch();

    mapCoordinates = new QCheckBox(QStringLiteral("Puntos en coordenadas de mapa (X, Y)"), this);
    worldFiles = new QCheckBox(QStringLiteral("Escribir archivo de mundo y de sistema de coordenadas"), this);

    // Hidden until accept meets a range that does not read; plain text, so the message shows
    // exactly as written.
    problem = new QLabel(this);
    problem->setTextFormat(Qt::PlainText);
    problem->hide();

    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rangeBox);
    layout->addLayout(noDataRow);
    layout->addWidget(mapCoordinates);
    layout->addWidget(worldFiles);
    layout->addWidget(problem);
    layout->addWidget(buttons);

    // Every control gets a state from the default options before the caller sets its own.
    SetOptions(CommandOptions{});
}

void OptionsDialog::SetOptions(const CommandOptions& options)
{
    rangeClassic->setChecked(options.range.kind == RangeChoice::Kind::Classic);
    rangeRdc->setChecked(options.range.kind == RangeChoice::Kind::Rdc);
    rangeValues->setChecked(options.range.kind == RangeChoice::Kind::Values);
    // The field shows text only for a Values range; for the other kinds it is emptied, so a range
    // typed earlier does not linger.
    rangeText->setText(options.range.kind == RangeChoice::Kind::Values
                           ? QString::fromStdString(RangeText(options.range))
                           : QString());
    noDataOn->setChecked(options.noDataColor.has_value());
    // Without a nodata color the last color stays in m_noDataColor (red at first), so the swatch
    // still shows a color to start from.
    if (options.noDataColor)
        m_noDataColor = *options.noDataColor;
    ShowNoDataColor();
    mapCoordinates->setChecked(options.mapCoordinates);
    worldFiles->setChecked(options.worldFiles);
}

std::optional<CommandOptions> OptionsDialog::Options() const
{
    // Starts from the defaults, so when neither Rdc nor Values is checked the range keeps the
    // default of CommandOptions.
    CommandOptions options;
    if (rangeRdc->isChecked()) {
        options.range.kind = RangeChoice::Kind::Rdc;
    } else if (rangeValues->isChecked()) {
        // "classic" and "rdc" have buttons of their own: the field takes numbers.
        const std::optional<RangeChoice> typed = ParseRangeText(rangeText->text().trimmed().toStdString());
        // Any failure gives no options at all rather than a partly filled set, which is what lets
        // accept keep the dialog open.
        if (!typed || typed->kind != RangeChoice::Kind::Values)
            return std::nullopt;
        options.range = *typed;
    }
    if (noDataOn->isChecked())
        options.noDataColor = m_noDataColor;
    options.mapCoordinates = mapCoordinates->isChecked();
    options.worldFiles = worldFiles->isChecked();
    return options;
}

void OptionsDialog::accept()
{
    // Only the Values branch of Options can give nothing, so the message speaks of the range and
    // the focus goes to the range field.
    if (!Options()) {
        problem->setText(QStringLiteral("Escriba los valores como MIN:MAX, con MIN menor que MAX."));
        problem->show();
        rangeText->setFocus();
        return;
    }
    QDialog::accept();
}

void OptionsDialog::ShowNoDataColor()
{
    // The swatch gets its color from a style sheet, with a black border so that a light color
    // still stands out; the tool tip gives the color as text.
    noDataColor->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid black;")
                                   .arg(ToQColor(m_noDataColor).name()));
    noDataColor->setToolTip(QString::fromStdString(ColorText(m_noDataColor)));
}

} // namespace kartiva
