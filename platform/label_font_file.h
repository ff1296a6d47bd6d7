#pragma once

#include <string>

namespace kartiva {

// Where the label font lies: a font file and the index of the face in it.
struct FontFile {
    std::string path;
    int index = 0;
};

// The file of DejaVu Sans, the font that point labels are written in: on Linux the one that
// fontconfig knows (the package fonts-dejavu-core installs it), on Windows DejaVuSans.ttf in the
// fonts folder beside the program, where the installer puts it. Raises CommandError with a
// message that names the font and how to get it when there is none.
FontFile LabelFontFile();

} // namespace kartiva
