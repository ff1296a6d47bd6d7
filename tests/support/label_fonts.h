#pragma once

#include "platform/errors.h"
#include "platform/label_font_file.h"

#include <gtest/gtest.h>

namespace kartiva::test {

// Whether the label font can be found here (through fontconfig, or beside a Windows program).
inline bool LabelFontFound()
{
    try {
        LabelFontFile();
        return true;
    } catch (const KartivaError&) {
        return false;
    }
}

} // namespace kartiva::test

// For a test that draws labels: a cross build runs its tests under an emulator with the target's
// system libraries, which may lack fontconfig (Debian's arm64 cross packages do); there the test
// is skipped, saying so. A native build never skips: a missing library fails the test.
#if defined(KARTIVA_TESTS_UNDER_EMULATOR)
#define KARTIVA_SKIP_WITHOUT_LABEL_FONTS()                                                     \
    do {                                                                                       \
        if (!::kartiva::test::LabelFontFound())                                                \
            GTEST_SKIP() << "the label font cannot be found here (fontconfig cannot be loaded)"; \
    } while (false)
#else
#define KARTIVA_SKIP_WITHOUT_LABEL_FONTS() \
    do {                                   \
    } while (false)
#endif
