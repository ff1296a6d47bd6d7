/*
 * Checks the platform error types through their public behaviour. IoError turns a numeric code
 * into a fixed message or a numbered fallback, and FromErrno folds system errno values into those
 * codes. InFile attaches a file and line to errors raised inside it without changing their message
 * or type. Location stays empty when the message already holds the path, and otherwise shows the
 * attached or given file.
 */
#include "platform/errors.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace kartiva {
namespace {

// Only codes 2, 3, 4, 5 and 100 have their own text; every other code, 0 included, falls back to
// "I/O error" followed by the number.
TEST(ErrorsTest, IoMessagesFollowTheCode)
{
    struct Case {
        int code;
        const char* message;
    };
    const Case cases[] = {
        {2, "File not found"},
        {3, "Invalid filename"},
        {4, "Too many open files"},
        {5, "File access denied"},
        {100, "Read beyond end of file"},
        {32, "I/O error 32"},
        {1, "I/O error 1"},
        {101, "I/O error 101"},
        {0, "I/O error 0"},
    };
    for (const Case& c : cases) {
        const IoError e(c.code);
        EXPECT_EQ(e.Code(), c.code);
        EXPECT_STREQ(e.what(), c.message);
    }
}

TEST(ErrorsTest, SystemErrorsMapToTheReportedCode)
{
    struct Case {
        int err;
        int code;
    };
    // Several errno values share one code: ENAMETOOLONG and ELOOP count as an invalid filename,
    // ENFILE as too many open files, and EPERM, EISDIR and EROFS as access denied.
    const Case cases[] = {
        {ENOENT, 2}, {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {ELOOP, 3}, {EMFILE, 4}, {ENFILE, 4},
        {EACCES, 5}, {EPERM, 5}, {EISDIR, 5}, {EROFS, 5},
        // Anything else is reported by its own number.
        {EIO, EIO}, {ETXTBSY, ETXTBSY},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IoError::FromErrno(c.err).Code(), c.code) << "errno " << c.err;
}

TEST(ErrorsTest, FileNamedByTheStepNearestTheFaultStays)
{
    // The message itself never changes; the file and line travel beside it.
    try {
        InFile("/maps/dem.rdc", [] {
            InFile("/maps/dem.rdc", 17, [] { throw ConvertError("25x"); });
        });
        FAIL() << "no error";
    } catch (const KartivaError& e) {
        EXPECT_STREQ(e.what(), "'25x' is not a valid floating point value");
        EXPECT_EQ(e.Path(), "/maps/dem.rdc");
        EXPECT_EQ(e.Line(), 17u);
        EXPECT_EQ(e.Location(), "/maps/dem.rdc:17");
    }

    // An error keeps its own type through InFile, and a file named at its making stays.
    try {
        // The path given to the constructor wins over the one InFile names, so Location shows
        // dem.rst, not other.rst.
        InFile("/maps/other.rst", [] { throw IoError(IoError::kReadBeyondEnd, "/maps/dem.rst"); });
        FAIL() << "no error";
    } catch (const IoError& e) {
        EXPECT_EQ(e.Code(), IoError::kReadBeyondEnd);
        EXPECT_EQ(e.Location(), "/maps/dem.rst");
    }

    // A value returned through InFile comes back unchanged.
    EXPECT_EQ(InFile("/maps/dem.rst", [] { return 42; }), 42);
}

TEST(ErrorsTest, MessageThatHoldsThePathNamesNoFileBeside)
{
    // CannotCreate already puts the path in its message, so the attached file is not shown again
    // and Location is empty; WriteFailed carries no path, so the attached one appears.
    GraphicsError created = GraphicsError::CannotCreate("/x/a001.bmp");
    created.AttachFile("/x/a001.bmp");
    EXPECT_EQ(created.Location(), "");

    GraphicsError written = GraphicsError::WriteFailed();
    written.AttachFile("/x/a001.bmp");
    EXPECT_EQ(written.Location(), "/x/a001.bmp");

    EXPECT_EQ(IoError::FromErrno(ENOENT, "/x/a.rst").Location(), "/x/a.rst");
    // With no path given at all, Location is empty.
    EXPECT_EQ(IoError(IoError::kFileNotFound).Location(), "");
}

} // namespace
} // namespace kartiva
