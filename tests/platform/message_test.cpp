/*
 * Checks the text shown for errors: ErrorBoxText adds a full stop only when a message's last byte
 * sorts after '.', and ErrorLineText puts the attached path, and a line number if given, before
 * that text with colons.
 */
#include "platform/message.h"

#include <gtest/gtest.h>

namespace kartiva {
namespace {

// Only the byte value counts: '.' is 0x2E, so the digit '2' (0x32) gets a stop while a quote
// (0x27) and ')' (0x29) do not, and a closing '.' is never doubled.
TEST(ErrorBoxText, FullStopAfterALastByteThatSortsAfterIt)
{
    struct Case {
        const char* message;
        const char* shown;
    };
    const Case cases[] = {
        {"File not found", "File not found."},
        {"Unknown picture file extension (.x)", "Unknown picture file extension (.x)"}, // ")" sorts before "."
        {"Done.", "Done."},
        {"I/O error 32", "I/O error 32."},
        {"Cannot open file /tmp/", "Cannot open file /tmp/."}, // "/" sorts after "."
        {"'x' is not a valid floating point value'", "'x' is not a valid floating point value'"},
        {"año", "año."}, // the last byte of "ñ" is above 127
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorBoxText(c.message), c.shown) << c.message;
}

TEST(ErrorLineText, PathAndLineGoBeforeTheErrorBoxText)
{
    IoError missing(IoError::kFileNotFound);
    EXPECT_EQ(ErrorLineText(missing), "File not found.");
    missing.AttachFile("/maps/dem.rst");
    EXPECT_EQ(ErrorLineText(missing), "/maps/dem.rst: File not found.");

    ConvertError converted("25x");
    converted.AttachFile("/maps/dem.rdc", 17);
    EXPECT_EQ(ErrorLineText(converted), "/maps/dem.rdc:17: '25x' is not a valid floating point value.");

    // The full stop rule is the error box's: nothing is added after ")".
    GraphicsError unknown = GraphicsError::UnknownExtension("gif");
    unknown.AttachFile("/x/a.gif");
    EXPECT_EQ(ErrorLineText(unknown), "/x/a.gif: Unknown picture file extension (.gif)");
}

} // namespace
} // namespace kartiva
