#include "platform/message.h"

#include <gtest/gtest.h>

namespace kartiva {
namespace {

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
