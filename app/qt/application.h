#pragma once

#include <QFont>
#include <QIcon>
#include <QString>

#include "app/rules/form_design.h"
#include "raster/option_text.h"

#include <exception>
#include <string>

namespace kartiva {

// The application's title (the error box's caption and the task-bar entry) and the main window's
// caption, two different texts, are in the window's design (app/rules/form_design.h).
inline constexpr char kApplicationVersion[] = KARTIVA_VERSION;  // the project's version, from CMake

// Names the running QApplication, sets the window font, loads Qt's own translations for the
// desktop's language (so that the file and color dialogs speak it) and reads the decimal
// separator from the user's regional settings. Runs once, after the QApplication has been made.
void SetUpApplication();

// The options of the commands as saved by the last run that changed them (QSettings, in
// ~/.config/kartiva/kartiva.conf on Linux), and saving them.
CommandOptions LoadSavedOptions();
void SaveOptions(const CommandOptions& options);

// The font of the window and its controls: DejaVu Sans (any sans font where it is missing),
// semi-condensed, at a character height of 10 pixels. The labels use it in bold.
QFont WindowFont();

// The program's icon in every size that the icon theme installs, drawn from app/kartiva.svg.
QIcon ApplicationIcon();

// The whole text of the error box for a failure: the message as ErrorBoxText gives it and, when
// the failure concerns a file that the message does not name, that file's path (and line) on a
// second line; converted from the system's encoding here, at the window's edge.
QString ErrorBoxMessage(const std::exception& error);

} // namespace kartiva
