#include "platform/label_font_file.h"

#include "platform/errors.h"
#include "platform/file_exists.h"
#include "platform/shared_library.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <mutex>
#include <optional>

namespace kartiva {

namespace {

constexpr const char* kFamily = "DejaVu Sans";

// fontconfig is loaded the first time a label font is looked for, not at every start of the
// program: most runs draw no label, and loading it (with the libraries it loads in turn) took a
// good part of the start-up time of the command-line tool. Each function is taken with the type
// its header gives it, from the library of the major version the header belongs to.
static_assert(FC_MAJOR == 2, "the library file name below is that of fontconfig 2");

#define KARTIVA_FUNCTION(library, name) decltype(&::name) name = library.Get<decltype(&::name)>(#name)

struct FontconfigLibrary {
    SharedLibrary fontconfig {"libfontconfig.so.1", "libfontconfig1"};

    KARTIVA_FUNCTION(fontconfig, FcInitLoadConfigAndFonts);
    KARTIVA_FUNCTION(fontconfig, FcNameParse);
    KARTIVA_FUNCTION(fontconfig, FcConfigSubstitute);
    KARTIVA_FUNCTION(fontconfig, FcDefaultSubstitute);
    KARTIVA_FUNCTION(fontconfig, FcFontMatch);
    KARTIVA_FUNCTION(fontconfig, FcPatternGetString);
    KARTIVA_FUNCTION(fontconfig, FcPatternGetInteger);
    KARTIVA_FUNCTION(fontconfig, FcStrCmpIgnoreCase);
    KARTIVA_FUNCTION(fontconfig, FcPatternDestroy);
    KARTIVA_FUNCTION(fontconfig, FcConfigDestroy);
};

#undef KARTIVA_FUNCTION

// Loaded once, by the first caller (a failure raises its error and leaves the next caller to try
// again).
const FontconfigLibrary& Library()
{
    static const FontconfigLibrary library;
    return library;
}

[[noreturn]] void FontMissing()
{
    throw CommandError("No se encuentra la fuente DejaVu Sans para las etiquetas (la instala el paquete "
                       "fonts-dejavu-core)");
}

// fontconfig always answers with its best match, which is some other family when DejaVu Sans is
// not installed, so the family of the match is checked.
FontFile FindLabelFontFile()
{
    const FontconfigLibrary& lib = Library();
    FcConfig* config = lib.FcInitLoadConfigAndFonts();
    if (!config)
        FontMissing();
    FcPattern* pattern = lib.FcNameParse(reinterpret_cast<const FcChar8*>(kFamily));
    lib.FcConfigSubstitute(config, pattern, FcMatchPattern);
    lib.FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = lib.FcFontMatch(config, pattern, &result);
    lib.FcPatternDestroy(pattern);
    FontFile found;
    if (match) {
        bool family = false;
        FcChar8* name = nullptr;
        for (int i = 0; lib.FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i)
            family = family || lib.FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(kFamily)) == 0;
        FcChar8* file = nullptr;
        if (family && lib.FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            found.path = reinterpret_cast<const char*>(file);
            lib.FcPatternGetInteger(match, FC_INDEX, 0, &found.index);
        }
        lib.FcPatternDestroy(match);
    }
    lib.FcConfigDestroy(config);
    if (found.path.empty())
        FontMissing();
    return found;
}

// The environment variables that name fontconfig's configuration, as one text.
std::string ConfigurationNamed()
{
    std::string named;
    for (const char* name : {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT"}) {
        const char* value = std::getenv(name);
        named += value ? value : "";
        named += '\0';
    }
    return named;
}

} // namespace

// fontconfig reads its configuration and its cache of every installed font each time it is
// loaded, about 10 ms: the file found is kept for the next label font of this process, and
// looked for again when it is no longer there or when another configuration is named. A font
// that was missing is looked for every time, so that one installed while the window is open is
// found.
FontFile LabelFontFile()
{
    struct Found {
        std::string configuration;
        FontFile file;
    };
    static std::mutex turn;
    static std::optional<Found> kept;
    const std::lock_guard lock(turn);
    std::string configuration = ConfigurationNamed();
    if (!kept || kept->configuration != configuration || !FileExists(kept->file.path))
        kept = Found {std::move(configuration), FindLabelFontFile()};
    return kept->file;
}

} // namespace kartiva
