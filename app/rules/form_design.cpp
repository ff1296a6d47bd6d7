/*
 * Holds the designed window as a constant table, one row per Control, along with small rules the
 * front ends share. These rules are the combo box's completion, the choice of command for a
 * dropped file, matching file names against open-dialog filters, and the gate on the overlay
 * command. Every comparison of letters here lowers ASCII case through tolower on unsigned char.
 */
#include "app/rules/form_design.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace kartiva {
namespace {

using K = ControlKind;
using C = Control;

// clBtnFace marks the controls whose background is the window's own.
constexpr std::array<ControlDesign, kControlCount> kControls {{
    {C::marcoAdd, "marcoAdd", K::Shape, 445, 117, 145, 145, "", clSilver, 0, true, false},
    {C::Label1, "Label1", K::Label, 456, 181, 46, 13, "Tamaño", clSilver, 0, true, false},
    {C::Label2, "Label2", K::Label, 456, 149, 35, 13, "Forma", clSilver, 0, true, false},
    {C::marcoIMG, "marcoIMG", K::Shape, 3, 3, 404, 350, "", clWhite, 0, false, true},
    {C::Image1, "Image1", K::ImageView, 5, 5, 400, 340, "", clWhite, 0, false, true},
    {C::Label3, "Label3", K::Label, 461, 213, 30, 13, "Color", clSilver, 0, true, false},
    {C::ccAdd, "ccAdd", K::Shape, 509, 205, 68, 22, "", clRed, 0, true, false},
    {C::ccBase1, "ccBase1", K::Shape, 456, 29, 13, 28, "", clWhite, 0, true, false},
    {C::ccBase2, "ccBase2", K::Shape, 569, 29, 13, 28, "", clBlack, 0, true, false},
    {C::cmd_add, "cmd_add", K::Button, 453, 101, 128, 29, "Superponer Puntos", clBtnFace, 1, true, false},
    {C::comboForma, "comboForma", K::ComboBox, 502, 145, 78, 21, "Puntos", clWhite, 2, true, false},
    {C::RST_base, "RST_base", K::Edit, 456, 4, 106, 21, "", clWhite, 3, true, false},
    {C::cmd_RST, "cmd_RST", K::Button, 566, 4, 17, 22, "...", clBtnFace, 4, true, false},
    {C::sTam, "sTam", K::SpinEdit, 509, 173, 70, 22, "1", clWhite, 5, true, false},
    {C::barColor, "barColor", K::TrackBar, 469, 28, 100, 30, "", clBtnFace, 6, true, false},
    {C::ckText, "ckText", K::CheckBox, 461, 237, 121, 17, "     Agregar Etiquetas", clSilver, 7, true, false},
    {C::cmd_options, "cmd_options", K::Button, 453, 270, 128, 25, "Opciones\u2026", clBtnFace, 8, true, false},
    {C::messageLine, "messageLine", K::Text, 445, 304, 145, 92, "", clBtnFace, 0, true, false},
    {C::cursorReadout, "cursorReadout", K::Text, 445, 400, 145, 46, "", clBtnFace, 0, true, false},
}};

} // namespace

std::span<const ControlDesign> FormControls() { return kControls; }

// The lookup works because each row sits at the index of its Control value; reordering the enum or
// the table without the other breaks it.
const ControlDesign& Design(Control id) { return kControls[static_cast<std::size_t>(id)]; }

int CompletionItem(std::string_view typed)
{
    // Empty text selects no item, even though every item begins with it.
    if (typed.empty())
        return -1;
    const auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    // The first match in item order wins: "c" gives Circulo (1), not Cuadrado (3).
    for (std::size_t i = 0; i < std::size(kShapeItems); ++i) {
        const std::string_view item = kShapeItems[i];
        // The length test keeps std::equal from reading past the end of a shorter item.
        if (item.size() >= typed.size() &&
            std::equal(typed.begin(), typed.end(), item.begin(), [&](char a, char b) { return lower(a) == lower(b); }))
            return int(i);
    }
    return -1;
}

DroppedFile DroppedFileCommand(std::string_view path)
{
    const auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    // A path under four characters cannot end in ".rdc" and is overlaid. "VALLE.RDC" is rendered;
    // "a.rdcx" is overlaid.
    if (path.size() >= 4) {
        const std::string_view end = path.substr(path.size() - 4);
        if (lower(end[0]) == '.' && lower(end[1]) == 'r' && lower(end[2]) == 'd' && lower(end[3]) == 'c')
            return DroppedFile::Render;
    }
    return DroppedFile::Overlay;
}

namespace {

// A pattern of "*" and literal characters, compared without regard to ASCII case.
bool Matches(std::string_view pattern, std::string_view name)
{
    // An empty pattern matches only an empty name.
    if (pattern.empty())
        return name.empty();
    if (pattern.front() == '*') {
        // '*' tries every split of the name, from matching nothing up to the whole rest, by
        // backtracking recursion: "*.TXT" against "p.txt" succeeds once one character is skipped.
        for (std::size_t skip = 0; skip <= name.size(); ++skip)
            if (Matches(pattern.substr(1), name.substr(skip)))
                return true;
        return false;
    }
    return !name.empty() && std::tolower(static_cast<unsigned char>(pattern.front())) ==
                                std::tolower(static_cast<unsigned char>(name.front())) &&
           Matches(pattern.substr(1), name.substr(1));
}

} // namespace

bool FilterMatches(std::string_view filter, std::string_view fileName)
{
    // A filter with no '|' is treated entirely as patterns.
    const std::size_t bar = filter.find('|');
    std::string_view patterns = bar == std::string_view::npos ? filter : filter.substr(bar + 1);
    // Both '/' and '\\' cut off the directory, so only the bare name is matched.
    const std::size_t slash = fileName.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    while (!patterns.empty()) {
        const std::size_t semicolon = patterns.find(';');
        // On the last pattern, substr with npos takes the rest of the text.
        if (Matches(patterns.substr(0, semicolon), name))
            return true;
        if (semicolon == std::string_view::npos)
            break;
        // A trailing ';' leaves nothing, which ends the loop; an empty pattern between ";;"
        // matches only an empty name.
        patterns.remove_prefix(semicolon + 1);
    }
    return false;
}

// Bytes are counted, not characters: a four-byte text such as "a.rd" is enough.
bool OverlayAllowed(std::size_t rstBaseBytes) { return rstBaseBytes >= 4; }

} // namespace kartiva
