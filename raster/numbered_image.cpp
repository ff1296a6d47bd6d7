/*
 * Writes a raster image under the first free numbered name, together with its world file and
 * .aux.xml file. Sidecars builds the sidecar texts once from the working state. WriteNextFreeImage
 * then writes the image once into a temporary file and tries successive numbers. For each number
 * it asks Sidecars::Commit to give the image and its sidecars their names together, and moves on
 * when the name is taken.
 */
#include "raster/numbered_image.h"

#include "platform/errors.h"
#include "platform/file_exists.h"
#include "raster/reference_system.h"
#include "raster/world_file.h"

#include <vector>

namespace kartiva {

std::string AuxFileName(const WorkingState& state, unsigned n) { return ImageFileName(state, n) + ".aux.xml"; }

Sidecars::Sidecars(WorkingState& state) : m_state(state)
{
    if (!state.writeWorldFiles)
        return;
    // The .aux.xml text is built only after a world file text exists, so an image without a place
    // on the map gets neither.
    m_worldFile = WorldFileText(state.rasterInfo);
    // A coordinate system without a place on the map says nothing about the image.
    if (!m_worldFile)
        return;
    const ReferenceSystem system = ReferenceSystemOf(state.rdcName, state.rasterInfo.refSystem);
    if (system.system)
        m_auxFile = PamText(*system.system);
    else if (!system.unknown.empty())
        Notify(state, state.rdcName, system.unknown);
}

bool Sidecars::Commit(SafeFileWriter& image, unsigned n) const
{
    // Each sidecar is written complete before any name changes.
    std::vector<std::optional<SafeFileWriter>> files(2);
    std::vector<Companion> companions;
    // A sidecar without text still joins the group, with a null writer, so CommitGroup is told its
    // name.
    const auto add = [&](std::size_t i, const std::string& name, const std::optional<std::string>& text) {
        if (text) {
            files[i].emplace(name, SafeFileWriter::Commit::Replace);
            files[i]->WriteAt(text->data(), text->size(), 0);
        }
        companions.push_back({name, files[i] ? &*files[i] : nullptr});
    };
    add(0, WorldFileName(m_state, n), m_worldFile);
    add(1, AuxFileName(m_state, n), m_auxFile);
    return CommitGroup(image, ImageFileName(m_state, n), companions);
}

std::string WriteNextFreeImage(WorkingState& state, const std::function<void(int fd)>& write)
{
    const Sidecars sidecars(state);
    const std::uint8_t current = state.imageNo;
    std::optional<SafeFileWriter> writer;
    std::uint8_t candidate = current;
    // candidate is one byte, so the number after 255 is 0; the 256 tries go once round every
    // number, with the current one last.
    for (int tried = 0; tried < 256; ++tried) {
        ++candidate;
        const std::string name = ImageFileName(state, candidate);
        if (FileExists(name))
            continue;
        state.imageNo = candidate;
        // The image is written only for the first free name. A later try, made after a name was
        // taken in the meantime, commits the same file.
        if (!writer) {
            writer.emplace(name, SafeFileWriter::Commit::NoReplace);
            // The writer sees only a descriptor; its failures name the image being written.
            InFile(name, [&] { write(writer->Fd()); });
        }
        if (sidecars.Commit(*writer, candidate))
            return name;
    }
    state.imageNo = current;
    throw CommandError("No quedan números de imagen libres: ya existen las 256 imágenes numeradas "
                       "de este archivo IDRISI");
}

} // namespace kartiva
