// Compares PointsReader, which cuts plain lines straight in its buffer (on processors with
// AVX-512 the commonest of them 64 bytes at once), with the line rules and the field rules alone:
// every line read with TextFile::ReadLine and cut with CutPointFields. Both must hand out the same
// data lines with the same fields, or fail with the same message, and numbers the reader takes
// apart must have the value of their text. The bytes go to an in-memory file opened by its name.
#include "overlay/points_reader.h"

#include "platform/errors.h"
#include "platform/number.h"
#include "support/points_records.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Numbers the reader takes apart must have the value of their text.
void CheckValues(const kartiva::PointFields& f, const kartiva::test::PointsRecord&)
{
    const long double first = kartiva::ValueOf(f.firstNumber), second = kartiva::ValueOf(f.secondNumber);
    const long double firstText = kartiva::StrToFloat(f.first), secondText = kartiva::StrToFloat(f.second);
    if (std::memcmp(&first, &firstText, 10) != 0 || std::memcmp(&second, &secondText, 10) != 0)
        std::abort();
}

// The records that `read` gives, or the message of the error it raises.
template <typename Read>
std::pair<std::vector<kartiva::test::PointsRecord>, std::string> Outcome(Read&& read)
{
    try {
        return {read(), ""};
    } catch (const kartiva::KartivaError& e) {
        return {{}, e.what()};
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const int fd = ::memfd_create("points_reader_fuzz", 0);
    if (fd < 0 || ::ftruncate(fd, 0) != 0 ||
        (size > 0 && ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)))
        std::abort();
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (Outcome([&] { return kartiva::test::RecordsByTheReader(path, 64, CheckValues); }) !=
        Outcome([&] { return kartiva::test::RecordsByTheRules(path); }))
        std::abort();
    return 0;
}
