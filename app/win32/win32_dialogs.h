#pragma once

#include "platform/color.h"
#include "raster/option_text.h"

#include <array>
#include <optional>
#include <string>

#include <windows.h>

namespace kartiva::win32app {

// UTF-16 at the system's edge, UTF-8 inside. Bytes that are not UTF-8 (a value read from a file
// in another encoding, quoted in a message) show as U+FFFD instead of emptying the text.
std::wstring Text16(const std::string& utf8);
std::string Text8(const std::wstring& utf16);

// A control's text in UTF-8.
std::string WindowText(HWND window);

// The window's open dialog: a filter that each command sets before showing it ("description|
// pattern"), and the file chosen last, which presets the next showing (and so its folder).
class OpenDialog {
public:
    std::string Filter;
    std::string FileName;  // UTF-8, a full path once chosen

    // True when the user chose a file; FileName then holds its full path. On cancel FileName
    // keeps its previous value. A typed name need not exist.
    bool Execute(HWND owner);
};

// The window's color dialog: one color of its own, shared by every swatch, and the custom
// colors, both kept only when the user accepts.
class ColorDialog {
public:
    TColor Color = clRed;
    std::array<COLORREF, 16> CustomColors {};

    bool Execute(HWND owner);
};

// A message box with one OK button and no icon, and the standard error box (stop icon).
void ShowMessageBox(HWND owner, const std::string& text, const std::string& caption);
void ShowErrorBox(HWND owner, const std::string& text, const std::string& caption);

// The options of the commands, kept between runs as text values under
// HKEY_CURRENT_USER\Software\Kartiva\Options (the keys and texts of option_settings.h).
CommandOptions LoadSavedOptions();
void SaveOptions(const CommandOptions& options);

// The options dialog, preset to `options`: the ramp's range, the color of cells without data,
// points in map coordinates, world files. Returns the options accepted, or nothing on cancel.
// OK keeps a typed range only when it reads; otherwise the dialog says what it wants and stays.
std::optional<CommandOptions> EditOptions(HWND owner, const CommandOptions& options, HFONT font, UINT dpi);

} // namespace kartiva::win32app
