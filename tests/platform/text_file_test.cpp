#include "platform/text_file.h"

#include "platform/errors.h"
#include "support/build_paths.h"
#include "support/outcome.h"
#include "support/temp_dir.h"

#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

namespace kartiva {
namespace {

// Reads the way the program does: test for the end, then read a line.
std::vector<std::string> AllLines(TextFile& file)
{
    std::vector<std::string> lines;
    std::string line;
    while (!file.Eof()) {
        file.ReadLine(line);
        lines.push_back(line);
    }
    return lines;
}

using test::BecomeNobody;
using test::ErrorOf;
using test::InChild;

class TextFileTest : public ::testing::Test {
protected:
    test::TempDir m_dir;

    std::vector<std::string> Lines(std::string_view bytes)
    {
        TextFile file(m_dir.Write("lines.txt", bytes));
        return AllLines(file);
    }
};

using namespace std::string_literals;

TEST_F(TextFileTest, LinesAndTheEndOfTheFile)
{
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\n\n", {"a", ""}},
        {"\n", {""}},
        {"one\ntwo", {"one", "two"}},
        // CR: dropped before LF, and dropped on its own without ending the line.
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\nc", {"ab", "c"}},
        {"a\r\r\nb", {"a", "b"}},
        {"a\r", {"a"}},
        {"a\n\r", {"a", ""}},
        // Ctrl-Z where a line begins ends the file; inside a line it is an ordinary byte.
        {"\x1A", {}},
        {"\x1A" "abc\n", {}},
        {"a\n\x1A\nb\n", {"a"}},
        {"a\x1A" "b\nc\x1A", {"a\x1A" "b", "c\x1A"}},
        // Bytes as they are.
        {"a\0b\xFF\xE9\t \n"s, {"a\0b\xFF\xE9\t "s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(Lines(c.bytes), c.lines);
    }
}

TEST_F(TextFileTest, ReadingAtTheEndGivesEmptyLines)
{
    TextFile file(m_dir.Write("z.txt", "a\n\x1A" "b\n"));
    std::string line = "old";
    file.ReadLine(line);
    EXPECT_EQ(line, "a");
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(file.Eof());
        file.ReadLine(line);
        EXPECT_EQ(line, "");
    }
}

TEST_F(TextFileTest, LinesLongerThanTheBufferAndLineEndsAcrossIt)
{
    // The reader fetches 64 KiB at a time: put a CR as the last byte of the first block and
    // its LF as the first of the next, then a line that spans several blocks, CRs included.
    const std::size_t kBlock = 1 << 16;
    const std::string first(kBlock - 1, 'x');
    std::string second;
    for (std::size_t i = 0; i < 3 * kBlock + 17; ++i)
        second += static_cast<char>('a' + i % 26);
    std::string secondWithCrs = second;
    secondWithCrs.insert(kBlock - 1, "\r"); // a lone CR right at the next boundary
    secondWithCrs.insert(2 * kBlock + 5, "\r\r");
    const std::string bytes = first + "\r\n" + secondWithCrs + "\r\n" + "end";
    ASSERT_EQ(bytes[kBlock - 1], '\r');
    ASSERT_EQ(bytes[kBlock], '\n');
    EXPECT_EQ(Lines(bytes), (std::vector<std::string>{first, second, "end"}));
}

TEST_F(TextFileTest, OpenErrorsCarryTheirCodeAndMessage)
{
    m_dir.Write("file.txt", "x");
    struct Case {
        std::string path;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {m_dir.Path("missing.txt"), 2, "File not found"},
        {m_dir.Path("no-such-folder/file.txt"), 3, "Invalid filename"},
        {m_dir.Path("no-such-folder/deeper/file.txt"), 3, "Invalid filename"},
        {m_dir.Path("file.txt/inside.txt"), 3, "Invalid filename"},
        {m_dir.Root().string(), 5, "File access denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            TextFile file(c.path);
            ADD_FAILURE() << "opened";
        } catch (const IoError& e) {
            EXPECT_EQ(e.Code(), c.code);
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST_F(TextFileTest, AccessRefusedBySystem)
{
    // Root ignores file permissions, so the open runs in a child that has dropped its rights.
    const std::string path = m_dir.Write("secret.txt", "x");
    ASSERT_EQ(::chmod(m_dir.Root().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    EXPECT_EQ(InChild([&] {
                  if (!BecomeNobody())
                      return std::string("could not drop rights");
                  return ErrorOf([&] { TextFile file(path); });
              }),
              "File access denied");
}

TEST_F(TextFileTest, TooManyOpenFiles)
{
    const std::string path = m_dir.Write("a.txt", "x");
    EXPECT_EQ(InChild([&] {
                  // The lowest free descriptor becomes the limit, so no further one can be opened.
                  const int probe = ::dup(0);
                  if (probe < 0)
                      return std::string("dup failed");
                  ::close(probe);
                  const rlimit limit {static_cast<rlim_t>(probe), static_cast<rlim_t>(probe)};
                  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
                      return std::string("setrlimit failed");
                  return ErrorOf([&] { TextFile file(path); });
              }),
              "Too many open files");
}

// A line longer than 64 MiB (a file without line ends) is refused with the file and the line,
// before the text grows past that bound; a line of exactly 64 MiB is still read whole.
TEST_F(TextFileTest, LinesLongerThan64MiBAreRefusedWithTheirFileAndLine)
{
    test::TempDir folder;
    const std::string longest(TextFile::kMaxLineBytes, 'a');
    const std::string fits = folder.Write("fits.txt", "heading\n" + longest + "\r\nlast");
    const std::string tooLong = folder.Write("long.txt", "heading\n" + longest + "a\n");

    TextFile file(fits);
    std::string line;
    file.ReadLine(line);
    file.ReadLine(line);
    EXPECT_EQ(line.size(), TextFile::kMaxLineBytes);
    file.ReadLine(line);
    EXPECT_EQ(line, "last");

    EXPECT_EQ(test::LocatedErrorOf([&] {
                  TextFile file(tooLong);
                  std::string line;
                  while (!file.Eof())
                      file.ReadLine(line);
              }),
              tooLong + ":2: Line longer than 64 MiB");
}

} // namespace
} // namespace kartiva

namespace kartiva {
namespace {

// The lines of `path`, read as the points reader reads them: as UTF-8 when the file is marked as
// UTF-16, through a buffer of `bufferSize` bytes.
std::vector<std::string> MarkedLines(const std::string& path, std::size_t bufferSize, bool* marked = nullptr)
{
    TextFile file(path, bufferSize);
    const bool utf16 = file.DecodeMarkedUtf16();
    if (marked)
        *marked = utf16;
    return AllLines(file);
}

TEST(TextFileUtf16Test, MarkedUtf16ReadsAsTheSameTextInUtf8)
{
    // Excel's "Unicode Text" (UTF-16LE, CRLF) and its big-endian twin, made with iconv from the
    // UTF-8 text beside them; through buffers down to one byte, so that units, surrogates and
    // line ends fall across every buffer boundary.
    const std::string exports = test::TestDataPath("exports/");
    bool marked = true;
    std::vector<std::string> twin = MarkedLines(exports + "estaciones_utf8.txt", 4096, &marked);
    EXPECT_FALSE(marked);
    ASSERT_EQ(twin.size(), 6u);
    twin[0] = "\xEF\xBB\xBF" + twin[0]; // the mark, as a UTF-8 file with one begins
    for (const char* name : {"estaciones_unicode.txt", "estaciones_unicode_be.txt"})
        for (const std::size_t bufferSize : {1u, 2u, 3u, 5u, 64u, 65536u}) {
            SCOPED_TRACE(std::string(name) + ", buffer " + std::to_string(bufferSize));
            EXPECT_EQ(MarkedLines(exports + name, bufferSize, &marked), twin);
            EXPECT_TRUE(marked);
        }
}

} // namespace
} // namespace kartiva
