#pragma once

#include "platform/errors.h"
#include "platform/shared_library.h"

#include <gtest/gtest.h>

namespace kartiva::test {

// Whether the libraries that labels load at run time (fontconfig, FreeType) can be loaded.
inline bool LabelFontLibrariesLoad()
{
    try {
        SharedLibrary fontconfig("libfontconfig.so.1", "libfontconfig1");
        SharedLibrary freetype("libfreetype.so.6", "libfreetype6");
        return true;
    } catch (const KartivaError&) {
        return false;
    }
}

} // namespace kartiva::test

// For a test that draws labels: a cross build runs its tests under an emulator with the target's
// system libraries, which may lack the font libraries (Debian's arm64 cross packages do); there
// the test is skipped, saying so. A native build never skips: a missing library fails the test.
#if defined(KARTIVA_TESTS_UNDER_EMULATOR)
#define KARTIVA_SKIP_WITHOUT_LABEL_FONTS()                                                                    \
    do {                                                                                                      \
        if (!::kartiva::test::LabelFontLibrariesLoad())                                                       \
            GTEST_SKIP() << "the font libraries for labels (fontconfig, FreeType) cannot be loaded here";     \
    } while (false)
#else
#define KARTIVA_SKIP_WITHOUT_LABEL_FONTS() \
    do {                                   \
    } while (false)
#endif
