/*
 * Tests FileExists, which returns true only for an existing regular file whose last-write time,
 * read as a local date, falls from 1980 through 2107. Folders, missing paths and the empty name
 * give false. The fixture writes files into a temporary folder and dates them with utimensat. It
 * can also switch TZ, and TearDown puts the original zone back so later tests are not affected.
 */
#include "platform/file_exists.h"

#include "support/outcome.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace kartiva {
namespace {

class FileExistsTest : public ::testing::Test {
protected:
    test::TempDir m_dir;

    void TearDown() override
    {
        RestoreTimeZone();
    }

    // The moment of a local date and time, as the clock of the current time zone shows it.
    static std::time_t Local(int year, int month, int day, int hour, int minute, int second)
    {
        std::tm tm {};
        tm.tm_year = year - 1900;
        tm.tm_mon = month - 1;
        tm.tm_mday = day;
        tm.tm_hour = hour;
        tm.tm_min = minute;
        tm.tm_sec = second;
        // A value of -1 lets mktime decide whether daylight saving applies on that date.
        tm.tm_isdst = -1;
        return std::mktime(&tm);
    }

    std::string FileWrittenAt(std::time_t when)
    {
        const std::string path = m_dir.Write("dated.txt", "x");
        // Access and modification times are both set to `when`, in whole seconds.
        const timespec times[2] = {{when, 0}, {when, 0}};
        EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0);
        // Without this check a file system that clamps the time would let the year cases pass or
        // fail for the wrong reason.
        EXPECT_EQ(st.st_mtime, when) << "the file system cannot hold this time";
        return path;
    }

    void SetTimeZone(const char* tz)
    {
        // Only the first call saves the zone, so after several switches the zone from before the
        // test is still the one restored.
        if (!m_savedTz) {
            const char* old = std::getenv("TZ");
            m_savedTz = old ? old : "";
            // m_hadTz separates an unset TZ from one set to the empty string, so RestoreTimeZone
            // can choose between unsetenv and setenv.
            m_hadTz = old != nullptr;
        }
        setenv("TZ", tz, 1);
        // Without tzset, mktime and local time conversions could keep using the previous zone.
        tzset();
    }

    void RestoreTimeZone()
    {
        if (!m_savedTz)
            return;
        if (m_hadTz)
            setenv("TZ", m_savedTz->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        // Clearing the saved zone makes a second restore do nothing.
        m_savedTz.reset();
    }

private:
    std::optional<std::string> m_savedTz;
    bool m_hadTz = false;
};

TEST_F(FileExistsTest, FilesFoldersAndMissingNames)
{
    EXPECT_TRUE(FileExists(m_dir.Write("plain.txt", "")));
    // The temporary folder's root exists but is a folder, so the result is false.
    EXPECT_FALSE(FileExists(m_dir.Root().string()));
    EXPECT_FALSE(FileExists(m_dir.Path("missing.txt")));
    EXPECT_FALSE(FileExists(m_dir.Path("no-folder/missing.txt")));
    EXPECT_FALSE(FileExists(""));
}

TEST_F(FileExistsTest, LastWriteTimeMustLieIn1980To2107)
{
    struct Case {
        int year, month, day, hour, minute, second;
        bool exists;
    };
    // The cases straddle both limits by one second: 1979-12-31 23:59:59 fails and 1980-01-01
    // 00:00:00 passes; 2107-12-31 23:59:59 passes and 2108-01-01 fails.
    const Case cases[] = {
        {1975, 6, 15, 12, 0, 0, false},
        {1979, 12, 31, 23, 59, 59, false},
        {1980, 1, 1, 0, 0, 0, true},
        {2024, 2, 29, 8, 30, 0, true},
        {2107, 12, 31, 23, 59, 59, true},
        {2108, 1, 1, 0, 0, 0, false},
        {2110, 6, 15, 12, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
        EXPECT_EQ(FileExists(FileWrittenAt(Local(c.year, c.month, c.day, c.hour, c.minute, c.second))), c.exists);
    }
}

TEST_F(FileExistsTest, TheYearIsTakenInLocalTime)
{
    // Noon on the last day of 1979 in UTC is already 1980 fourteen hours east of it.
    SetTimeZone("UTC0");
    const std::string path = FileWrittenAt(Local(1979, 12, 31, 12, 0, 0));
    EXPECT_FALSE(FileExists(path));
    // In this POSIX TZ string the "-14" puts the clock 14 hours ahead of UTC, so the stored
    // instant, 12:00 UTC on 1979-12-31, reads as 02:00 on 1980-01-01; only the zone changes, not
    // the file.
    SetTimeZone("<+14>-14");
    EXPECT_TRUE(FileExists(path));
}

} // namespace
} // namespace kartiva
