// Compares TextFile with a plain model of the line rules on the same bytes: a line runs to the
// next LF, every CR is dropped, a Ctrl-Z where a line begins ends the file, and the end is
// reached as soon as no byte is left. The bytes go to an in-memory file opened by its name.
//
// To let short inputs cross the reader's 64 KiB buffer, the byte 0xFE followed by a count c
// stands for (c + 1) * 512 letters, as long as the whole stays within four buffers.

#include "platform/text_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

std::string Expand(const std::uint8_t* data, std::size_t size)
{
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFE && i + 1 < size && bytes.size() + (std::size_t(data[i + 1]) + 1) * 512 <= 4 * 65536) {
            bytes.append((std::size_t(data[i + 1]) + 1) * 512, 'a');
            ++i;
        } else {
            bytes += static_cast<char>(data[i]);
        }
    }
    return bytes;
}

std::vector<std::string> Model(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < bytes.size() && bytes[pos] != 26) {
        std::string line;
        while (pos < bytes.size() && bytes[pos] != '\n') {
            if (bytes[pos] != '\r')
                line += bytes[pos];
            ++pos;
        }
        if (pos < bytes.size())
            ++pos; // the LF
        lines.push_back(line);
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes = Expand(data, size);

    static const int fd = ::memfd_create("text_file_fuzz", 0);
    if (fd < 0 || ::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        std::abort();

    std::vector<std::string> lines;
    {
        kartiva::TextFile file("/proc/self/fd/" + std::to_string(fd));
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
    if (lines != Model(bytes))
        std::abort();
    return 0;
}
