#include "platform/label_font_file.h"

#include "platform/errors.h"
#include "platform/win32/wide_text.h"

#include <windows.h>

namespace kartiva {

// The installer puts the font in a fonts folder beside the programs; nothing is looked up in the
// system's fonts, which may hold another version of DejaVu Sans with other glyphs.
FontFile LabelFontFile()
{
    FontFile font {win32::ProgramFolder() + "\\fonts\\DejaVuSans.ttf", 0};
    const DWORD attributes = ::GetFileAttributesW(win32::Wide(font.path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw CommandError("No se encuentra la fuente DejaVu Sans para las etiquetas (falta el archivo " + font.path +
                           ")");
    return font;
}

} // namespace kartiva
