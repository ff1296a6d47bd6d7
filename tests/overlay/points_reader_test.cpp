#include "overlay/points_reader.h"

#include "platform/number.h"
#include "platform/text_file.h"
#include "support/build_paths.h"
#include "support/temp_dir.h"
#include "support/outcome.h"
#include "support/points_records.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kartiva {
namespace {

using test::PointsRecord;

// Numbers the reader hands out taken apart must have the value of their text.
void ExpectValuesOfTheText(const PointFields& f, const PointsRecord& record)
{
    const Extended first = ValueOf(f.firstNumber), second = ValueOf(f.secondNumber);
    const Extended firstText = StrToFloat(f.first), secondText = StrToFloat(f.second);
    EXPECT_EQ(std::memcmp(&first, &firstText, 10), 0) << record;
    EXPECT_EQ(std::memcmp(&second, &secondText, 10), 0) << record;
}

std::vector<PointsRecord> ByTheRules(const std::string& path) { return test::RecordsByTheRules(path); }

std::vector<PointsRecord> ByTheReader(const std::string& path, std::size_t batch = 0)
{
    return test::RecordsByTheReader(path, batch, ExpectValuesOfTheText);
}

// Lines of every kind the plain path must take, or must leave to the general one.
const char* const kLines[] = {
    "1\t2\t\n",            "-12.5\t7,25\t\n",      "1\t2\n",                 "1\t2\tname\n",
    "1\t2\tname\tmore\n",  "1\t2\t\tmore\n",       "1\t2\tna\rme\n",         "1\t2\r\n",
    "1\t2\tname\r\n",      "1\t2\tname\tm\ror\n",  " 1\t2\n",                "\t1\t2\n",
    "1 \t2\n",             "1\t 2\n",              "1\t2 \n",                "+1\t2\n",
    ".\t5\n",              "-\t5\n",               "1.2.3\t4\n",             "1e5\t2\n",
    "5.\t.5\n",            "-.5\t-0\n",            "1\n",                    "\n",
    " \t \n",              "12345678901234567890\t1\n",                       "1234567890123456789\t1\n",
    "1\t2\t\xC3\xA9t\xC3\xA9\n",                   "1\r\t2\n",               "1\t2\r",
    "1\t\x1A\n",           "1\t2\t\x1A\n",
    // Numbers of 16 digits, the most that a line is read whole with, and of 17.
    "1234567890.123456\t-.1234567890123456\tname\n",       "12345678901234567\t1\n",
    "1\t-9876543210123456,7\n",                       "1-2\t3\n",  "1\t2-\n",  "-1\t--2\n",
    // Lines of 64 bytes, the most that is read whole, and of 65, also with a tab after the label.
    "1\t2\tnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn\n",
    "1\t2\tnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn\n",
    "1\t2\tnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn\t\n",
    "1\t2\tnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn\t\n",
    // Quoted labels, whose quotes may hold a tab.
    "1\t2\t\"na\"\"me\"\n",   "1\t2\t\"na\tme\"\tmore\n",   "1\t2\t\"open\tto the end\n",
    "1\t2\t\"nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn\tnnnn\"\n",
};

class PointsReaderTest : public ::testing::Test {
protected:
    std::string Write(const std::string& bytes)
    {
        const std::string path = tempDir.Root().string() + "/points.txt";
        test::WriteFile(path, bytes);
        return path;
    }

    test::TempDir tempDir;
};

TEST_F(PointsReaderTest, PlainLinesReadAsTheLineAndFieldRulesCutThem)
{
    // Each kind of line alone, at the end of a file with and without its LF, before a Ctrl-Z
    // that ends the file, and with so many bytes after it that it can be read whole.
    for (const char* line : kLines) {
        const std::string text = line;
        for (const std::string& bytes :
             {"X\tY\n" + text, "X\tY\n" + text.substr(0, text.size() - 1), "X\tY\n" + text + text,
              "X\tY\n" + text + "\x1A" + text, "X\tY\r\n" + text + "7\t8\n",
              "X\tY\n" + text + text + std::string(64, '\n'), "X\tY\n7\t8\n" + text + std::string(64, '\n')}) {
            SCOPED_TRACE(testing::PrintToString(bytes));
            const std::string path = Write(bytes);
            EXPECT_EQ(ByTheReader(path), ByTheRules(path));
            EXPECT_EQ(ByTheReader(path, 64), ByTheRules(path));
        }
    }
}

TEST_F(PointsReaderTest, LinesAcrossTheBufferReadAsTheRulesCutThem)
{
    // Several buffers' worth of lines of every kind in a random order, with labels of every
    // length up to beyond one buffer, so that every kind of line meets the buffer's end.
    std::uint32_t seed = 99;
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    std::string bytes = "X\tY\t\n";
    while (bytes.size() < 1000000) {
        const std::uint32_t pick = next() % 40;
        if (pick < std::size(kLines) && kLines[pick][0] != '\x1A') {
            bytes += kLines[pick];
        } else {
            const std::size_t length = next() % 200 == 0 ? next() % 70000 : next() % 40;
            bytes += std::to_string(next() % 1000) + "." + std::to_string(next() % 100) + "\t" +
                     std::to_string(next() % 1000) + "\t" + std::string(length, 'a' + char(next() % 26)) + "\n";
        }
    }
    const std::string path = Write(bytes);
    const std::vector<PointsRecord> expected = ByTheRules(path);
    ASSERT_GT(expected.size(), 10000u);
    for (const std::size_t batch : {0u, 1u, 7u, 64u}) {
        SCOPED_TRACE("batch " + std::to_string(batch));
        EXPECT_EQ(ByTheReader(path, batch), expected);
    }

    // A line that ends exactly where the buffer does, amid a run: the next line is read into the
    // buffer only after the lines before it are handed out.
    std::string even = "X\tY\n";
    while (even.size() < TextFile::kDefaultBufferSize)
        even += "1\t2\n";
    ASSERT_EQ(even.size(), TextFile::kDefaultBufferSize);
    while (even.size() < 3 * TextFile::kDefaultBufferSize)
        even += "3\t4\n";
    const std::string evenPath = Write(even);
    EXPECT_EQ(ByTheReader(evenPath, 64), ByTheRules(evenPath));
}

TEST_F(PointsReaderTest, Utf16ExportsReadAsTheirUtf8Twin)
{
    // Excel's "Unicode Text" and the same text big-endian, made with iconv: their data lines and
    // fields are those of the UTF-8 text, line numbers included.
    const std::string exports = test::TestDataPath("exports/");
    const std::vector<PointsRecord> twin = ByTheReader(exports + "estaciones_utf8.txt");
    ASSERT_EQ(twin.size(), 5u);
    EXPECT_EQ(twin[0], (PointsRecord {2, "12,5", "8", "\u201CAlta\u201D"}));
    for (const char* name : {"estaciones_unicode.txt", "estaciones_unicode_be.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ByTheReader(exports + name), twin);
        EXPECT_EQ(ByTheReader(exports + name, 64), twin);
        EXPECT_EQ(ByTheRules(exports + name), twin);
    }
}

} // namespace
} // namespace kartiva
