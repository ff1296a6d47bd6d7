// Reads any input as a documentation file, and renders it when the raster it describes is small.
//
// The input is written to doc.rdc in a private folder. The text reader stops at a Ctrl-Z where a
// line begins, so whatever follows the first such Ctrl-Z is invisible to ReadRdcFile; those bytes
// become the data file doc.rst. A seed thus holds both halves of a raster in one file. Inputs
// without such a part are only read.
//
// Checked on every input:
// - only KartivaError escapes, with one of the messages the reader and the renderer can give;
// - reading the same file into a fresh state twice gives the same fields or the same message;
// - the path is stored in rdcName whenever the file opened;
// - after a rendering the folder holds doc001.bmp of the raster's size and nothing else new;
//   after a failed rendering it holds no image and no temporary file.

#include "platform/bmp.h"
#include "platform/errors.h"
#include "platform/float_rules.h"
#include "raster/rdc_reader.h"
#include "raster/renderer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unistd.h>

using namespace kartiva;

namespace {

// Rasters of at most this many cells are rendered: enough for every branch of the renderer,
// small enough to keep runs fast.
constexpr std::int64_t kMaxRenderCells = 4096;

const std::string& Folder()
{
    static const std::string folder = [] {
        const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/kartiva-rdc-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return pattern;
    }();
    return folder;
}

void RemoveFolder()
{
    for (const char* name : {"/doc.rdc", "/doc.rst", "/doc001.bmp"})
        ::unlink((Folder() + name).c_str());
    ::rmdir(Folder().c_str());
}

void WriteFile(const std::string& path, std::string_view bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        std::abort();
    ::close(fd);
}

std::set<std::string> Names(const std::string& folder)
{
    std::set<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        std::abort();
    while (const dirent* entry = ::readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.insert(entry->d_name);
    ::closedir(dir);
    return names;
}

// The bytes after the first Ctrl-Z that stands where a line begins, or nothing.
std::string_view DataPart(std::string_view input)
{
    if (!input.empty() && input[0] == 26)
        return input.substr(1);
    const std::size_t at = input.find("\n\x1a");
    return at == std::string_view::npos ? std::string_view() : input.substr(at + 2);
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool KnownMessage(std::string_view m)
{
    static const char* const kExact[] = {
        "File not found", "Invalid filename", "Too many open files", "File access denied",
        "Read beyond end of file", "Floating point division by zero", "Invalid floating point operation",
        "Floating point overflow", "Out of system resources", "Stream write error",
        "max. value is 0: nothing to scale the colors by (try --range MIN:MAX)",
    };
    for (const char* e : kExact)
        if (m == e)
            return true;
    if (StartsWith(m, "'") && m.ends_with("' is not a valid floating point value"))
        return true;
    // A data or file type that cannot be painted is quoted in the message; what() ends early
    // where the quoted text holds a NUL byte, so only the start is checked.
    if (StartsWith(m, "Tipo de datos no admitido: '") || StartsWith(m, "Tipo de archivo no admitido: '"))
        return true;
    return StartsWith(m, "I/O error ") || StartsWith(m, "Cannot create file ");
}

struct Outcome {
    std::optional<std::string> error;
    WorkingState state;
};

Outcome Read(const std::string& path)
{
    Outcome out;
    try {
        ReadRdcFile(out.state, path);
    } catch (const ConvertError& e) {
        // Its text may hold a NUL byte, where what() ends; the form is checked by its own tests.
        out.error = std::string("convert: ") + e.what();
    } catch (const KartivaError& e) {
        out.error = e.what();
        if (!KnownMessage(*out.error))
            std::abort();
    }
    if (out.state.rdcName != path)
        std::abort(); // the file exists, so it opened and its path must have been stored
    return out;
}

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool SameInfo(const RSTinfo& a, const RSTinfo& b)
{
    return a.dataType == b.dataType && a.fileType == b.fileType && SameBits(a.maxX, b.maxX) &&
           SameBits(a.minX, b.minX) && SameBits(a.maxY, b.maxY) && SameBits(a.minY, b.minY) &&
           SameBits(a.columns, b.columns) && SameBits(a.rows, b.rows) && SameBits(a.cellWidth, b.cellWidth) &&
           SameBits(a.cellHeight, b.cellHeight) && SameBits(a.maxValue, b.maxValue) &&
           SameBits(a.minValue, b.minValue) && SameBits(a.flagValue, b.flagValue);
}

std::optional<std::int64_t> Rounded(float v)
{
    try {
        return RoundToInt64(v);
    } catch (const MathError&) {
        return std::nullopt;
    }
}

void Render(WorkingState& state, const std::string& folder, const std::string& rdc, std::size_t inputSize)
{
    const auto rows = Rounded(state.rasterInfo.rows);
    const auto columns = Rounded(state.rasterInfo.columns);
    if (!rows || !columns || *rows < -64 || *columns < -64 || *rows > kMaxRenderCells || *columns > kMaxRenderCells ||
        std::max<std::int64_t>(*rows, 1) * std::max<std::int64_t>(*columns, 1) > kMaxRenderCells)
        return;

    // The input's length picks the options, so that a byte more or less reaches each of them on
    // the same raster: a color for no-data cells, a range of values for the ramp, both, neither.
    RenderOptions options;
    if (inputSize % 2 == 1)
        options.noDataColor = 0x000000FF;
    if (inputSize % 4 >= 2)
        options.range = RampSettings::Range{-10, 100};

    const std::set<std::string> before = Names(folder);
    const std::string image = folder + "/doc001.bmp";
    try {
        if (RenderRstFile(state, rdc, 0x00FFFFFF, 0x00204080, nullptr, options) != image)
            std::abort();
    } catch (const KartivaError& e) {
        // A conversion error's text may hold a NUL byte, where what() ends (an ascii data file).
        const bool converting = dynamic_cast<const ConvertError*>(&e) != nullptr;
        if ((!converting && !KnownMessage(e.what())) || Names(folder) != before)
            std::abort(); // a failed rendering leaves no image and no temporary file behind
        return;
    }
    if (state.imageNo != 1)
        std::abort();
    // A rendering adds image 1 and, when both cell sizes are usable, its world file.
    std::set<std::string> after = Names(folder);
    after.erase("doc001.bmp");
    after.erase("doc001.bpw");
    after.erase("doc001.bmp.aux.xml");
    if (after != before)
        std::abort();
    const Bitmap bitmap = LoadBmpFile(image);
    // The rows and columns of the image are the rounded counts when both are non-zero; with
    // either one 0 the bitmap is empty and saved as a 0-byte file.
    const bool hasImage = *rows != 0 && *columns != 0;
    if (bitmap.Empty() == hasImage)
        std::abort();
    if (hasImage && (bitmap.Width() != *columns || bitmap.Height() != *rows))
        std::abort();
    ::unlink(image.c_str());
    ::unlink((folder + "/doc001.bpw").c_str());
    ::unlink((folder + "/doc001.bmp.aux.xml").c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string& folder = Folder();
    [[maybe_unused]] static const int cleanup = std::atexit(RemoveFolder);
    const std::string rdc = folder + "/doc.rdc";
    WriteFile(rdc, input);
    WriteFile(folder + "/doc.rst", DataPart(input));

    Outcome first = Read(rdc);
    const Outcome second = Read(rdc);
    if (first.error != second.error || !SameInfo(first.state.rasterInfo, second.state.rasterInfo))
        std::abort();

    // A rendering builds a color table of all 65,536 values, which costs far more than reading;
    // only inputs that carry a data part are rendered, so plain documentation files stay fast.
    if (!first.error && !DataPart(input).empty())
        Render(first.state, folder, rdc, size);
    return 0;
}
