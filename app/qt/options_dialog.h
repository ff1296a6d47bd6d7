#pragma once

#include "raster/option_text.h"

#include <QDialog>

#include <functional>
#include <optional>

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kartiva {

// The options of the commands that kartiva-cli takes as options: the range of the ramp, the
// color of cells without data, points in map coordinates, world files on or off. OK keeps a
// typed range only when it reads; otherwise the dialog says what it wants and stays open.
class OptionsDialog : public QDialog {
public:
    explicit OptionsDialog(QWidget* parent);

    void SetOptions(const CommandOptions& options);
    // The options as the controls stand; nothing while the typed range does not read.
    std::optional<CommandOptions> Options() const;

    // Shows a color dialog preset to the color; nothing on cancel.
    std::function<std::optional<TColor>(TColor)> PickColor;

    QRadioButton* rangeClassic;
    QRadioButton* rangeRdc;
    QRadioButton* rangeValues;
    QLineEdit* rangeText;
    QCheckBox* noDataOn;
    QPushButton* noDataColor;
    QCheckBox* mapCoordinates;
    QCheckBox* worldFiles;
    QLabel* problem;
    QDialogButtonBox* buttons;

    void accept() override;

private:
    void ShowNoDataColor();

    TColor m_noDataColor = clRed;
};

} // namespace kartiva
