// Compares TextFile with a plain model of the line rules on the same bytes: a line runs to the
// next LF, every CR is dropped, a Ctrl-Z where a line begins ends the file, and the end is
// reached as soon as no byte is left. The bytes go to an in-memory file opened by its name. A file
// that starts with a UTF-16 byte-order mark is read as UTF-8 (as points files are), and the model
// then takes the text decoded in one piece.
//
// The first byte picks the reader's buffer size, down to a single byte, so that short inputs
// cross buffer boundaries at every place in a line, next to a CR, an LF or a Ctrl-Z; the rest is
// the file. Each input costs a few system calls per buffer, not a large file checked byte by
// byte.

#include "platform/text_file.h"
#include "platform/utf16_decoder.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::array<std::size_t, 8> kBufferSizes = {1, 2, 3, 5, 8, 64, 4096, kartiva::TextFile::kDefaultBufferSize};

std::vector<std::string> Model(std::string_view bytes)
{
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < bytes.size() && bytes[pos] != 26) {
        const std::size_t lf = bytes.find('\n', pos);
        const std::size_t end = lf == std::string_view::npos ? bytes.size() : lf;
        std::string line;
        for (std::size_t i = pos; i < end; ++i)
            if (bytes[i] != '\r')
                line += bytes[i];
        lines.push_back(std::move(line));
        pos = lf == std::string_view::npos ? end : lf + 1;
    }
    return lines;
}

// The UTF-8 of UTF-16 text decoded in one piece.
std::string DecodedWhole(std::string_view bytes, kartiva::Utf16Order order)
{
    kartiva::Utf16Decoder decoder(order);
    std::vector<std::uint8_t> out(kartiva::Utf16Decoder::MaxOutput(bytes.size()) + 6);
    std::size_t n = decoder.Decode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), out.data());
    n += decoder.Finish(out.data() + n);
    return std::string(reinterpret_cast<const char*>(out.data()), n);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t bufferSize = kBufferSizes[data[0] % kBufferSizes.size()];
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    static const int fd = ::memfd_create("text_file_fuzz", 0);
    if (fd < 0 || ::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        std::abort();

    std::vector<std::string> lines;
    {
        kartiva::TextFile file("/proc/self/fd/" + std::to_string(fd), bufferSize);
        file.DecodeMarkedUtf16();
        std::string line;
        while (!file.Eof()) {
            file.ReadLine(line);
            lines.push_back(line);
            if (lines.size() > bytes.size() + 1)
                std::abort(); // the reader no longer advances
        }
        // At the end a read gives an empty line and the end stays.
        file.ReadLine(line);
        if (!line.empty() || !file.Eof())
            std::abort();
    }
    const auto order = kartiva::Utf16MarkOf(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    if (lines != Model(order ? DecodedWhole(bytes, *order) : std::string(bytes)))
        std::abort();
    return 0;
}
