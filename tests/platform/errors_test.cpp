#include "platform/errors.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace kartiva {
namespace {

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
        EXPECT_EQ(e.code(), c.code);
        EXPECT_STREQ(e.what(), c.message);
    }
}

TEST(ErrorsTest, SystemErrorsMapToTheReportedCode)
{
    struct Case {
        int err;
        int code;
    };
    const Case cases[] = {
        {ENOENT, 2}, {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {ELOOP, 3}, {EMFILE, 4}, {ENFILE, 4},
        {EACCES, 5}, {EPERM, 5}, {EISDIR, 5}, {EROFS, 5},
        // Anything else is reported by its own number.
        {EIO, EIO}, {ETXTBSY, ETXTBSY},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IoError::FromErrno(c.err).code(), c.code) << "errno " << c.err;
}

TEST(ErrorsTest, OtherMessages)
{
    EXPECT_STREQ(ConvertError(" 1,5").what(), "' 1,5' is not a valid floating point value");
    EXPECT_STREQ(MathError(MathError::Kind::DivideByZero).what(), "Floating point division by zero");
    EXPECT_STREQ(MathError(MathError::Kind::InvalidOperation).what(), "Invalid floating point operation");
    EXPECT_STREQ(MathError(MathError::Kind::Overflow).what(), "Floating point overflow");
    EXPECT_STREQ(GraphicsError::CannotCreate("/x/a.bmp").what(), "Cannot create file /x/a.bmp");
    EXPECT_STREQ(GraphicsError::CannotOpen("/x/a.bmp").what(), "Cannot open file /x/a.bmp");
    EXPECT_STREQ(GraphicsError::UnknownExtension("gif").what(), "Unknown picture file extension (.gif)");
    EXPECT_STREQ(GraphicsError::OutOfResources().what(), "Out of system resources");
    EXPECT_STREQ(GraphicsError::WriteFailed().what(), "Stream write error");
    EXPECT_STREQ(GraphicsError::ReadFailed().what(), "Stream read error");
    EXPECT_STREQ(GraphicsError::InvalidBitmap().what(), "Bitmap image is not valid");
}

} // namespace
} // namespace kartiva
