// A main for a fuzz target without libFuzzer, so that the sanitizer build of the tests (with any
// compiler) replays the corpora: `<name>_replay [-dict=FILE] INPUT...` reads each input file and
// hands it to the target once, in the order given, and checks the dictionary the way libFuzzer
// reads it, so that a dictionary libFuzzer would refuse fails here rather than at the start of a
// fuzzing session. The exit status is 0 only when the dictionary and every input passed; a crash
// or sanitizer report of the target ends the program as it would end libFuzzer.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

bool ReadFile(const std::string& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// One entry: optional name, then a value in double quotes holding printable bytes, \\, \" and
// \xAB escapes. These are the rules libFuzzer applies; anything else makes it refuse the file.
bool ParseEntry(std::string_view line)
{
    std::size_t l = 0, r = line.size() - 1;
    while (l < r && IsSpace(line[l]))
        ++l;
    while (r > l && IsSpace(line[r]))
        --r;
    if (r - l < 2 || line[r] != '"')
        return false;
    --r;
    while (l < r && line[l] != '"')
        ++l;
    if (l >= r)
        return false;
    for (std::size_t i = l + 1; i <= r; ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (!std::isprint(c) && !std::isspace(c))
            return false;
        if (c != '\\')
            continue;
        if (i + 1 <= r && (line[i + 1] == '\\' || line[i + 1] == '"')) {
            ++i;
        } else if (i + 3 <= r && line[i + 1] == 'x' && std::isxdigit(static_cast<unsigned char>(line[i + 2])) &&
                   std::isxdigit(static_cast<unsigned char>(line[i + 3]))) {
            i += 3;
        } else {
            return false;
        }
    }
    return true;
}

// Blank lines and lines starting with '#' are skipped; every other line must be an entry.
bool CheckDictionary(const std::string& path)
{
    std::string text;
    if (!ReadFile(path, text) || text.empty()) {
        std::fprintf(stderr, "%s: the dictionary cannot be read or is empty\n", path.c_str());
        return false;
    }
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        std::size_t i = 0;
        while (i < line.size() && IsSpace(line[i]))
            ++i;
        if (i == line.size() || line[i] == '#')
            continue;
        if (!ParseEntry(line)) {
            std::fprintf(stderr, "%s:%d: not a dictionary entry: %s\n", path.c_str(), number, line.c_str());
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> inputs;
    bool ok = true;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.substr(0, 6) == "-dict=")
            ok = CheckDictionary(std::string(arg.substr(6))) && ok;
        else
            inputs.emplace_back(arg);
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "usage: %s [-dict=FILE] INPUT...\n", argv[0]);
        return 2;
    }
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    for (const auto& path : inputs) {
        std::string bytes;
        if (!ReadFile(path, bytes)) {
            std::fprintf(stderr, "%s: cannot be read\n", path.c_str());
            ok = false;
            continue;
        }
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    std::printf("%zu inputs replayed\n", inputs.size());
    return ok ? 0 : 1;
}
