/*
 * Checks that LoadPictureFile picks its reader by extension: a .bmp name in any letter case loads
 * as a Bitmap, any other extension raises a GraphicsError naming it, and a missing .bmp raises one
 * naming the path. Before each test the fixture saves a 3 by 2 bitmap under three names that
 * differ only in case, and creates a folder named folder.bmp.
 */
#include "platform/picture.h"

#include "platform/bmp.h"
#include "platform/errors.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace kartiva;

namespace {

class PictureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder ends in .bmp so that "folder.bmp/inside" shows the extension is taken from
        // the last path component, which has no dot, and not from a folder's name.
        std::filesystem::create_directories(m_dir.Root() / "folder.bmp");
        Bitmap b;
        b.SetHeight(2);
        b.SetWidth(3);
        for (const char* name : {"lower.bmp", "UPPER.BMP", "Mixed.bMp"})
            SaveBmpFile(b, Path(name));
    }
    std::string Path(const std::string& name) const { return m_dir.Path(name); }

    test::TempDir m_dir;
};

TEST_F(PictureTest, BmpInAnyCaseLoadsAsABitmap)
{
    for (const char* name : {"lower.bmp", "UPPER.BMP", "Mixed.bMp"}) {
        const Bitmap b = LoadPictureFile(Path(name));
        EXPECT_EQ(b.Width(), 3) << name;
        EXPECT_EQ(b.Height(), 2) << name;
    }
}

// The extension is what follows the last dot of the file name, shown as written; the file is
// not opened when no reader takes it.
TEST_F(PictureTest, OtherExtensionsAreRefused)
{
    struct Case {
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"image.PNG", "Unknown picture file extension (.PNG)"},
        {"lower.bmp.txt", "Unknown picture file extension (.txt)"},
        {"image.ico", "Unknown picture file extension (.ico)"},
        {"image.bmpx", "Unknown picture file extension (.bmpx)"},
        {"noextension", "Unknown picture file extension (.)"},
        {"trailingdot.", "Unknown picture file extension (.)"},
        {"folder.bmp/inside", "Unknown picture file extension (.)"},
    };
    for (const Case& c : cases) {
        try {
            LoadPictureFile(Path(c.name));
            ADD_FAILURE() << c.name << " loaded";
        } catch (const GraphicsError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
    }
}

TEST_F(PictureTest, MissingBmpCannotBeOpened)
{
    try {
        // The extension is accepted in spite of its case, so the file is tried and the error comes
        // from opening it.
        LoadPictureFile(Path("missing.BMP"));
        ADD_FAILURE() << "loaded";
    } catch (const GraphicsError& e) {
        EXPECT_EQ(e.what(), "Cannot open file " + Path("missing.BMP"));
    }
}

} // namespace
