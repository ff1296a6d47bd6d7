#include "raster/working_state.h"

#include "platform/errors.h"
#include "platform/path_separators.h"

namespace kartiva {

std::string ImageFileName(const WorkingState& state, unsigned n)
{
    const unsigned number = n % 256;
    const char digits[3] = {char('0' + number / 100), char('0' + number / 10 % 10), char('0' + number % 10)};
    // The rule is positional: it assumes a four-character extension and never looks for a dot.
    const std::size_t keep = state.rdcName.size() > 4 ? state.rdcName.size() - 4 : 0;
    // A file name shorter than four characters would have the cut reach into its folder, and the
    // images would land beside that folder ("sub/a.r" gives "sub001.bmp"), where they could
    // replace another file. Such a name is refused before any image is read or written.
    const std::size_t slash = state.rdcName.find_last_of(kPathSeparators);
    if (slash != std::string::npos && keep <= slash)
        throw CommandError("El nombre del archivo IDRISI " + state.rdcName +
                           " es demasiado corto: sus imágenes numeradas quedarían fuera de su carpeta");
    std::string name = state.rdcName.substr(0, keep);
    name.append(digits, 3);
    name += ".bmp";
    return name;
}

void Notify(WorkingState& state, const std::string& path, const std::string& text)
{
    if (!state.noticesGiven.insert(path + '\n' + text).second)
        return;
    if (state.notify)
        state.notify(path, text);
}

} // namespace kartiva
