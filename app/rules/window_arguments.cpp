/*
 * Reads the window program's arguments into a WindowArguments before any toolkit is started, and
 * lays them over the saved options. ParseWindowArguments walks the list once. Words that do not
 * start with a dash, and every word after "--", are the file. The kartiva-cli options are read
 * with the shared text parsers. Qt's own options are checked against two name lists and skipped,
 * so a wrong one is reported as a usage error. The first problem ends the walk and is returned as
 * a Usage action with a one-line reason.
 */
#include "app/rules/window_arguments.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace kartiva {

const char* const kWindowUsage =
    "Usage: kartiva [OPTIONS] [FILE.rdc]\n"
    "Opens the Kartiva window. With FILE.rdc, the IDRISI raster is opened and rendered at once,\n"
    "as if it had been chosen with \"...\".\n"
    "\n"
    "  --range MIN:MAX|rdc|classic  values that take the two ramp colors (default: saved, else classic)\n"
    "  --nodata-color #RRGGBB       color of flag and NaN cells\n"
    "  --geo                        points files hold map X and Y\n"
    "  --no-world-file              write no world file or coordinate system file beside the images\n"
    "  -h, --help                   show this text\n"
    "  --version                    show the version\n"
    "\n"
    "The options are those of kartiva-cli and write the same images; they hold for this run and\n"
    "show in the \"Opciones\" dialog. Qt's own options (-platform NAME, -style NAME, ...) are taken too.\n"
    "See kartiva(1).\n";

namespace {

// Qt's own options that take a value, as QGuiApplication and QApplication read them (either
// with one dash or two, the value after "=" or as the next argument), and those that do not.
constexpr std::string_view kQtValueOptions[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                                "qwindowgeometry", "qwindowicon", "qwindowtitle", "style",
                                                "stylesheet", "session", "display", "geometry", "title",
                                                "name", "icon", "qmljsdebugger"};
constexpr std::string_view kQtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync", "testability"};

bool Listed(std::string_view name, const std::string_view* begin, const std::string_view* end)
{
    return std::find(begin, end, name) != end;
}

} // namespace

WindowArguments ParseWindowArguments(const std::vector<std::string>& arguments)
{
    WindowArguments result;
    // Returns a copy of the result marked Usage with its reason, which ends the parse at the first
    // problem; e.g. "a.rdc b.rdc" gives "one file at most".
    const auto usage = [&](std::string problem) {
        result.action = WindowArguments::Action::Usage;
        result.problem = std::move(problem);
        return result;
    };
    bool optionsEnd = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone "-" counts as a file, and so does every word after "--"; e.g. "-- -x.rdc" gives
        // the file "-x.rdc".
        if (optionsEnd || argument.size() < 2 || argument[0] != '-') {
            if (result.file)
                return usage("one file at most");
            result.file = argument;
            continue;
        }
        if (argument == "--") {
            optionsEnd = true;
            continue;
        }
        // Help and version end the walk at once, so "--help --bogus" gives Help, while "--bogus
        // --help" fails first on the unknown option.
        if (argument == "-h" || argument == "--help") {
            result.action = WindowArguments::Action::Help;
            return result;
        }
        if (argument == "--version") {
            result.action = WindowArguments::Action::Version;
            return result;
        }
        // "--name=value" or "--name value".
        const std::size_t equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        // Takes the text after "=", or else takes the next word by advancing i, so it is called at
        // most once per option. "--range" as the last word has no value.
        const auto value = [&]() -> std::optional<std::string> {
            if (equals != std::string::npos)
                return argument.substr(equals + 1);
            if (i + 1 < arguments.size())
                return arguments[++i];
            return std::nullopt;
        };
        // Value options are matched by the name before "=", but the two flags are matched as the
        // whole argument. So "--geo=1" is not --geo and ends up as an unknown option.
        if (name == "--range") {
            const std::optional<std::string> text = value();
            if (!text)
                return usage("--range needs a value");
            result.range = ParseRangeText(*text);
            if (!result.range)
                return usage("--range: expected MIN:MAX with MIN below MAX, rdc or classic, got '" + *text + "'");
        } else if (name == "--nodata-color") {
            const std::optional<std::string> text = value();
            if (!text)
                return usage("--nodata-color needs a value");
            result.noDataColor = ParseColorText(*text);
            if (!result.noDataColor)
                return usage("--nodata-color: expected a color as #RRGGBB, got '" + *text + "'");
        } else if (argument == "--geo") {
            result.mapCoordinates = true;
        } else if (argument == "--no-world-file") {
            result.noWorldFiles = true;
        } else {
            // Qt takes one dash or two, so "-style" and "--style" both become "style". A kartiva
            // option with one dash, such as "-range", is looked up here as a Qt name and fails.
            const std::string_view qtName = std::string_view(name).substr(name.compare(0, 2, "--") == 0 ? 2 : 1);
            // A Qt value option's value is only consumed, whether it comes after "=" or as the
            // next word; e.g. "-platform offscreen" skips both words.
            if (Listed(qtName, std::begin(kQtValueOptions), std::end(kQtValueOptions))) {
                if (!value())
                    return usage(name + " needs a value");
            } else if (equals != std::string::npos || !Listed(qtName, std::begin(kQtFlags), std::end(kQtFlags))) {
                // A Qt flag may not carry "=value", and any name in neither list is unknown.
                return usage("unknown option '" + argument + "'");
            }
        }
    }
    return result;
}

// The command line can only add to the saved options. Its two flags can switch map coordinates on
// and world files off, but never undo a saved choice the other way.
CommandOptions WithArguments(CommandOptions saved, const WindowArguments& arguments)
{
    if (arguments.range)
        saved.range = *arguments.range;
    if (arguments.noDataColor)
        saved.noDataColor = arguments.noDataColor;
    if (arguments.mapCoordinates)
        saved.mapCoordinates = true;
    if (arguments.noWorldFiles)
        saved.worldFiles = false;
    return saved;
}

} // namespace kartiva
