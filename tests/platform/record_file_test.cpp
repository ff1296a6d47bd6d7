/*
 * Checks RecordFile16, which reads a file as little-endian signed 16-bit records: Read gives up to
 * the count asked and returns how many it gave, fewer and then zero at the end, never a trailing
 * odd byte, and ReadRecord raises IoError 100 when no whole record remains. Failed opens and a
 * read-only file are also tried.
 */
#include "platform/record_file.h"

#include "platform/errors.h"
#include "support/outcome.h"
#include "support/temp_dir.h"

#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

namespace kartiva {
namespace {

class RecordFileTest : public ::testing::Test {
protected:
    test::TempDir m_dir;

    // Bytes of `count` records whose values run through the whole 16-bit range, low byte first.
    static std::string RecordBytes(std::size_t count)
    {
        std::string bytes;
        for (std::size_t i = 0; i < count; ++i) {
            // 40503 is odd, so i * 40503 + 7 modulo 65536 visits every 16-bit value once in 65536
            // records, reaching both signs and both bytes; i = 1 gives 40510, which reads back as
            // -25026.
            const auto v = static_cast<std::uint16_t>(i * 40503u + 7u);
            bytes += static_cast<char>(v & 0xFF);
            bytes += static_cast<char>(v >> 8);
        }
        return bytes;
    }
    // Same formula as RecordBytes, with the 16 bits read as signed: the value Read must give for
    // record i.
    static std::int16_t RecordValue(std::size_t i) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(i * 40503u + 7u)); }
};

TEST_F(RecordFileTest, LittleEndianSignedRecords)
{
    // Five records: 01 00 is 1, FF FF is -1, 00 80 is -32768, FF 7F is 32767 and 34 12 is 0x1234;
    // the explicit length keeps the zero bytes in the string.
    RecordFile16 file(m_dir.Write("v.rst", std::string("\x01\x00\xFF\xFF\x00\x80\xFF\x7F\x34\x12", 10)));
    std::int16_t values[8] = {};
    ASSERT_EQ(file.Read(values, 8), 5u);
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[1], -1);
    EXPECT_EQ(values[2], -32768);
    EXPECT_EQ(values[3], 32767);
    EXPECT_EQ(values[4], 0x1234);
    EXPECT_EQ(file.Read(values, 8), 0u);
}

TEST_F(RecordFileTest, WholeRecordsOnlyAcrossBlocksAndOddSizes)
{
    // The reader fetches 256 KiB at a time; sizes around that block, odd ones included, read
    // in chunks that do not divide it.
    const std::size_t kBlockRecords = (1 << 18) / 2;
    // kBlockRecords is 131072, one block of 256 KiB; the sizes just below, at, just above and past
    // three blocks put records across block boundaries.
    for (const std::size_t records : {std::size_t(0), std::size_t(1), kBlockRecords - 1, kBlockRecords, kBlockRecords + 1, 3 * kBlockRecords + 5}) {
        for (const bool oddByte : {false, true}) {
            for (const std::size_t chunk : {std::size_t(1), std::size_t(7), std::size_t(100003)}) {
                SCOPED_TRACE(testing::Message() << records << " records, odd byte " << oddByte << ", chunk " << chunk);
                RecordFile16 file(m_dir.Write("v.rst", RecordBytes(records) + (oddByte ? "\x55" : "")));
                std::vector<std::int16_t> buffer(chunk);
                std::size_t total = 0;
                bool ok = true;
                for (;;) {
                    const std::size_t got = file.Read(buffer.data(), chunk);
                    for (std::size_t i = 0; i < got && ok; ++i)
                        ok = buffer[i] == RecordValue(total + i);
                    total += got;
                    // A short read means the end: the loop stops there, and a further Read must
                    // give 0.
                    if (got < chunk)
                        break;
                }
                EXPECT_TRUE(ok);
                EXPECT_EQ(total, records);
                EXPECT_EQ(file.Read(buffer.data(), chunk), 0u);
            }
        }
    }
}

TEST_F(RecordFileTest, ReadRecordBeyondTheEnd)
{
    RecordFile16 file(m_dir.Write("v.rst", std::string("\x02\x00\x03", 3)));
    EXPECT_EQ(file.ReadRecord(), 2);
    try {
        file.ReadRecord(); // one byte left is not a record
        FAIL() << "read past the end";
    } catch (const IoError& e) {
        EXPECT_EQ(e.Code(), 100);
        EXPECT_STREQ(e.what(), "Read beyond end of file");
    }
}

TEST_F(RecordFileTest, OpenErrors)
{
    struct Case {
        std::string path;
        const char* message;
    };
    // A missing file, a missing folder on the path and a folder opened as a file each have their
    // own message.
    const Case cases[] = {
        {m_dir.Path("missing.rst"), "File not found"},
        {m_dir.Path("no-such-folder/missing.rst"), "Invalid filename"},
        {m_dir.Root().string(), "File access denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            RecordFile16 file(c.path);
            ADD_FAILURE() << "opened";
        } catch (const IoError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST_F(RecordFileTest, ReadOnlyFileOpens)
{
    const std::string path = m_dir.Write("v.rst", std::string("\x05\x00", 2));
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    // The child drops to an unprivileged user, for whom the 0444 file is readable but not
    // writable, so opening must ask for reading only.
    ASSERT_EQ(::chmod(m_dir.Root().c_str(), 0755), 0); // let the child reach the file
    EXPECT_EQ(test::InChild([&] {
                  if (!test::BecomeNobody())
                      return std::string("could not drop rights");
                  std::int16_t value = 0;
                  const std::string error = test::ErrorOf([&] { value = RecordFile16(path).ReadRecord(); });
                  return error + " " + std::to_string(value);
              }),
              "(no error) 5");
}

} // namespace
} // namespace kartiva
