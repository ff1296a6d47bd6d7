// Compares PointsReader, which cuts plain lines straight in its buffer (on processors with
// AVX-512 the commonest of them 64 bytes at once), with the line rules and the field rules alone:
// every line read with TextFile::ReadLine and cut with CutPointFields. Both must hand out the same
// data lines with the same fields, and numbers the reader takes apart must have the value of
// their text. The bytes go to an in-memory file opened by its name.
#include "overlay/points_reader.h"

#include "platform/number.h"
#include "platform/text_file.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

struct Record {
    std::uint64_t line;
    std::string first;
    std::string second;
    std::string label;

    bool operator==(const Record&) const = default;
};

std::vector<Record> ByTheRules(const std::string& path)
{
    std::vector<Record> records;
    kartiva::TextFile file(path);
    std::string line;
    std::uint64_t number = 0;
    while (!file.Eof()) {
        file.ReadLine(line);
        kartiva::PointFields fields;
        if (++number != 1 && kartiva::CutPointFields(line, fields))
            records.push_back({number, std::string(fields.first), std::string(fields.second), std::string(fields.label)});
    }
    return records;
}

std::vector<Record> ByTheReader(const std::string& path)
{
    std::vector<Record> records;
    kartiva::PointsReader reader(path);
    std::vector<kartiva::PointFields> fields(64);
    while (const std::size_t n = reader.NextBatch(fields.data(), fields.size())) {
        for (std::size_t i = 0; i < n; ++i) {
            const kartiva::PointFields& f = fields[i];
            records.push_back({reader.LineNumber() - (n - 1 - i), std::string(f.first), std::string(f.second),
                               std::string(f.label)});
            if (f.numbers) {
                const long double first = kartiva::ValueOf(f.firstNumber), second = kartiva::ValueOf(f.secondNumber);
                const long double firstText = kartiva::StrToFloat(f.first);
                const long double secondText = kartiva::StrToFloat(f.second);
                if (std::memcmp(&first, &firstText, 10) != 0 || std::memcmp(&second, &secondText, 10) != 0)
                    std::abort();
            }
        }
    }
    reader.Close();
    return records;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const int fd = ::memfd_create("points_reader_fuzz", 0);
    if (fd < 0 || ::ftruncate(fd, 0) != 0 ||
        (size > 0 && ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)))
        std::abort();
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (ByTheReader(path) != ByTheRules(path))
        std::abort();
    return 0;
}
