#pragma once

#include "platform/safe_file.h"
#include "raster/working_state.h"

#include <functional>
#include <optional>
#include <string>

namespace kartiva {

// The .aux.xml file beside numbered image n: the image's name with ".aux.xml" added
// (C:/maps/dem.rdc and 1 give C:/maps/dem001.bmp.aux.xml), where GDAL looks for what a BMP
// cannot hold, its coordinate system among it.
std::string AuxFileName(const WorkingState& state, unsigned n);

// The files that go beside a numbered image: its world file and its .aux.xml file, when
// state.writeWorldFiles is on, the raster has a place on the map and, for the .aux.xml file,
// its coordinate system is known. A coordinate system that cannot be told is notified once
// (Notify), naming the documentation file.
class Sidecars {
public:
    explicit Sidecars(WorkingState& state);

    // Gives the complete `image` the name of numbered image n, and its sidecars theirs, together
    // (CommitGroup): a world file or .aux.xml file of n that the new image does not have is
    // removed, so that none describes an earlier image n. An image made with Commit::NoReplace
    // takes the name only when no file holds it; false then, and nothing changed.
    bool Commit(SafeFileWriter& image, unsigned n) const;

private:
    const WorkingState& m_state;
    std::optional<std::string> m_worldFile;
    std::optional<std::string> m_auxFile;
};

// Writes an image under the first number after state.imageNo whose file does not exist, with
// one-byte arithmetic (255 + 1 gives 0), with its sidecars, and returns its name. `write` writes
// the image into the descriptor of a temporary file beside the numbered images, once; the file
// then takes the chosen name without ever replacing a file: if one of that name appeared after
// it was tested, the search goes on with the next number. state.imageNo is advanced to each
// number chosen before it is written, so a failed write leaves it on the number that the failure
// names. The search ends after one full round of the 256 numbers; then nothing is written and
// state.imageNo is as it was.
std::string WriteNextFreeImage(WorkingState& state, const std::function<void(int fd)>& write);

} // namespace kartiva
