#pragma once

#include "platform/color.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace kartiva {

// The main window as designed, as data that every front end reads: the texts of the window and
// its boxes, and every control's kind, name, rectangle, caption, colours, tab order and initial
// state. Positions and sizes are in logical pixels of the client area (96 per inch) before the
// layout at creation moves and resizes them (form_layout.h). Texts are UTF-8.

inline constexpr char kApplicationTitle[] = "Kartiva - Editor de Archivos IDRISI";  // error boxes, task bar
inline constexpr char kWindowCaption[] = "Kartiva - IDRISI file Editor";
inline constexpr std::int32_t kDesignClientWidth = 598;
inline constexpr std::int32_t kDesignClientHeight = 494;

// The open dialog's filters of the two commands, "description|pattern".
inline constexpr char kRdcFilter[] = "Idrisi (*.rdc)|*.RDC";
inline constexpr char kPointsFilter[] = "Text ( tab delimited ) (*.txt)|*.TXT";

// The overlay refused before a raster is open, and the credits box: plain boxes, no icon.
inline constexpr char kOpenFirstText[] = "Abra primero un Archivo IDRISI";
inline constexpr char kOpenFirstCaption[] = "Atención!";
inline constexpr char kCreditsCaption[] = "Programado por : ";
// Three lines separated by a lone carriage return each.
inline constexpr char kCreditsText[] =
    "   Kartiva\r"
    " kartiva@example.org\r"
    "    Tel. +00 000 000 000  Ciudad Ejemplo, Pais Ejemplo";

// The version record of the program file.
inline constexpr char kFileDescription[] = "Kartiva - IDRISI file editor";
inline constexpr char kProductName[] = "Kartiva - Editor de Archivos IDRISI";
inline constexpr char kProductVersionText[] = "1.0.0.0";
inline constexpr char kDescriptionText[] = "Kartiva - Generador de Archivos IDRISI";

// How often the window shows the rows that a running rendering has painted so far.
inline constexpr int kPreviewRepaintIntervalMs = 25;

enum class ControlKind {
    Shape,     // a rectangle: black outline one pixel wide, filled with the brush colour
    Label,     // bold text on its own background, sized to its caption
    ImageView, // the picture, centred, shrunk to fit while the fit is on
    Button,
    ComboBox,  // drop-down with an edit field; typing completes from the items
    Edit,      // single line
    SpinEdit,  // whole numbers between min and max, up and down buttons
    TrackBar,  // horizontal, ticks on both sides
    CheckBox,
    Text,      // plain text that wraps at the control's width, top left aligned
};

// The names of the controls, in the window's order: shapes, labels and the image view are drawn
// on the window in this order; the other kinds lie above all of them.
enum class Control {
    marcoAdd,
    Label1,
    Label2,
    marcoIMG,
    Image1,
    Label3,
    ccAdd,
    ccBase1,
    ccBase2,
    cmd_add,
    comboForma,
    RST_base,
    cmd_RST,
    sTam,
    barColor,
    ckText,
    // Added in the free part of the column below the panel: the options button, the message
    // line and the read-out of the cell under the cursor.
    cmd_options,
    messageLine,
    cursorReadout,
};
inline constexpr int kControlCount = 19;

struct ControlDesign {
    Control id;
    std::string_view name;
    ControlKind kind;
    std::int32_t left, top, width, height;
    std::string_view caption;  // the text shown (the combo box's and edit's initial text)
    TColor brush;              // shapes: the fill; labels and the check box: the background
    int tabOrder;              // 1, 2, ... along the tab order; 0: not a stop
    bool moved;                // shifted sideways with the column at creation
    bool resized;              // the frame and the image view: squared to the window's height
};

// Every control, in the order of Control.
std::span<const ControlDesign> FormControls();
const ControlDesign& Design(Control id);

// The settings of the controls that take more than a caption.
inline constexpr std::string_view kShapeItems[] = {"Puntos", "Circulo", "Triangulo", "Cuadrado"};
struct SpinDesign {
    std::int32_t minValue = 1, maxValue = 20, value = 1, maxLength = 3;
};
inline constexpr SpinDesign kSizeSpin {};
struct TrackBarDesign {
    std::int32_t minValue = 1, maxValue = 11, position = 6, pageSize = 1, frequency = 1, thumbLength = 10;
};
inline constexpr TrackBarDesign kColorBar {};
// The colour dialog's own colour at start, shared by the three swatches.
inline constexpr TColor kColorDialogStart = clRed;

// The item whose name begins with `typed`, whatever the case (the combo box's completion): its
// index, or -1.
int CompletionItem(std::string_view typed);

// Which command a file dropped on the window runs: a documentation file (".rdc", any case) is
// rendered, any other file is overlaid.
enum class DroppedFile { Render, Overlay };
DroppedFile DroppedFileCommand(std::string_view path);

// True when the file's name matches one of the filter's patterns ("description|*.a;*.b"),
// whatever the case: "p.TXT" matches "Text ( tab delimited ) (*.txt)|*.TXT", "valle.rdc" does not.
bool FilterMatches(std::string_view filter, std::string_view fileName);

// The overlay runs only once a raster's path is in RST_base: its text in the system's encoding
// must hold at least four bytes.
bool OverlayAllowed(std::size_t rstBaseBytes);

} // namespace kartiva
