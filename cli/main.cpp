// kartiva-cli: the window's two commands for scripts and batch work.
//
//   kartiva-cli render DOC.rdc [--from COLOR] [--to COLOR] [--range MIN:MAX|rdc] [--nodata-color COLOR]
//                  [--no-world-file]
//   kartiva-cli overlay DOC.rdc POINTS.txt [POINTS.txt ...] [--on N] [--shape TEXT] [--size N] [--color COLOR]
//                       [--geo] [--labels] [--no-world-file]
//
// Each written image's path goes to stdout, and nothing else, so that scripts can read it. How
// many points of a file fell outside the image, a warning when a file drew no marker at all, and
// one when the images go without a coordinate system that cannot be told, go to stderr. A failure prints the message that the window's error box would show to stderr,
// after the path (and line) of the file it concerns, and exits with 1; a usage error (an unknown
// option, a missing argument, a value out of range, an unknown shape, a KARTIVA_CPU that names no
// vector target) prints what is wrong and exits with 2. --version also names the vector target in
// use (see platform/vector_target.h).

#include "overlay/overlay.h"
#include "platform/errors.h"
#include "platform/message.h"
#include "platform/number.h"
#include "platform/program_arguments.h"
#include "raster/option_text.h"
#include "platform/vector_target.h"
#include "raster/rdc_reader.h"
#include "raster/renderer.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

using kartiva::TColor;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// The marker shapes in the spelling the overlay compares with.
const char* const kShapeNames[] = {"Puntos", "Circulo", "Triangulo", "Cuadrado"};

std::string ColorValidator(const std::string& text)
{
    return kartiva::ParseColorText(text) ? std::string() : "expected a color as #RRGGBB, got '" + text + "'";
}

// Tells on stderr what of a points file is not on the image, so that points in the wrong
// coordinates or a wrong file do not pass unnoticed.
void ReportUndrawn(const std::string& pointsPath, const kartiva::OverlayResult& result)
{
    if (result.outside != 0)
        std::cerr << pointsPath << ": " << result.outside << " of " << result.points
                  << (result.points == 1 ? " point lies" : " points lie") << " outside the image\n";
    if (result.markers != 0)
        return;
    std::cerr << pointsPath << ": warning: no marker drawn (";
    if (result.points == 0)
        std::cerr << "the file has no data line";
    else
        std::cerr << "every point lies outside the image";
    std::cerr << ")\n";
}

std::string RangeValidator(const std::string& text)
{
    return kartiva::ParseRangeText(text) ? std::string()
                                         : "expected MIN:MAX with MIN below MAX, rdc or classic, got '" + text + "'";
}

bool EqualIgnoringCase(const std::string& a, const std::string& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
}

// The window lets any text be typed as the shape and draws nothing for one it does not know. On
// the command line a mistyped shape would silently write an unchanged image, so a name is taken
// whatever its case and handed on in the overlay's own spelling, and anything else is refused.
std::string ShapeTransform(std::string& text)
{
    for (const char* name : kShapeNames) {
        if (EqualIgnoringCase(text, name)) {
            text = name;
            return {};
        }
    }
    return "'" + text + "' is not a shape; use Puntos, Circulo, Triangulo or Cuadrado";
}

} // namespace

int main(int argc, char** argv)
{
    kartiva::LoadDecimalSeparatorFromLocale();

    CLI::App app {"Kartiva: paints IDRISI rasters on a two-color ramp and overlays point markers.\n"
                  "Images are written beside the documentation file as numbered BMP files (name001.bmp, ...),\n"
                  "each with a world file (name001.bpw) that places it on the map and, where the raster's\n"
                  "ref. system is known, its coordinate system in name001.bmp.aux.xml."};
    app.require_subcommand(1);
    // The vector target is decided before anything runs, so that --version names it and a
    // KARTIVA_CPU that names no target is refused as a usage error.
    std::string vectorTarget;
    try {
        vectorTarget = kartiva::VectorTarget();
    } catch (const kartiva::KartivaError& e) {
        std::cerr << kartiva::ErrorLineText(e) << '\n';
        return kExitUsage;
    }
    app.set_version_flag("--version", "kartiva-cli " KARTIVA_VERSION "\nvector target: " + vectorTarget);

    std::string rdcPath;
    std::string fromColor = "#FFFFFF";
    std::string toColor = "#000000";
    CLI::App* render = app.add_subcommand(
        "render", "Paint the raster of DOC.rdc (its .rst data file beside it) and write image 001.");
    render->add_option("DOC.rdc", rdcPath, "IDRISI documentation file")->required();
    render->add_option("--from", fromColor, "color of the value 0, #RRGGBB")->check(ColorValidator)->capture_default_str();
    render->add_option("--to", toColor, "color of the maximum value, #RRGGBB")->check(ColorValidator)->capture_default_str();
    std::string range;
    render
        ->add_option("--range", range,
                     "MIN:MAX: MIN takes the --from color and MAX the --to color, values outside are clamped; "
                     "rdc: the min. value and max. value of DOC.rdc; classic (the default): the ramp runs from 0 "
                     "to the max. value and goes on beyond it. No effect on rgb24 rasters")
        ->check(RangeValidator);
    std::string noDataColor;
    render
        ->add_option("--nodata-color", noDataColor,
                     "color of the cells equal to the flag value of DOC.rdc (when its flag definition is "
                     "neither empty nor none) and of NaN cells, #RRGGBB")
        ->check(ColorValidator);
    bool noWorldFile = false;
    render->add_flag("--no-world-file", noWorldFile, "write neither the world file (.bpw) nor the coordinate system file (.bmp.aux.xml) beside the image");

    std::vector<std::string> pointsPaths;
    int on = 1;
    std::string shape = "Puntos";
    int size = 1;
    std::string markColor = "#FF0000";
    CLI::App* overlay = app.add_subcommand(
        "overlay", "Draw the points of each POINTS.txt onto the current image; each writes the next free image.");
    overlay->add_option("DOC.rdc", rdcPath, "IDRISI documentation file")->required();
    overlay->add_option("POINTS.txt", pointsPaths, "tab-delimited points files, first line a heading")->required();
    overlay->add_option("--on", on, "number of the image to draw on first")->check(CLI::Range(0, 255))->capture_default_str();
    overlay->add_option("--shape", shape, "Puntos, Circulo, Triangulo or Cuadrado, in any case")
        ->transform(CLI::Validator(ShapeTransform, "SHAPE"))
        ->capture_default_str();
    overlay->add_option("--size", size, "marker size")->check(CLI::Range(1, 20))->capture_default_str();
    overlay->add_option("--color", markColor, "marker color, #RRGGBB")->check(ColorValidator)->capture_default_str();
    kartiva::OverlayOptions options;
    overlay->add_flag("--geo", options.mapCoordinates,
                      "read each point as X (easting or longitude) then Y (northing or latitude) in the raster's "
                      "coordinates and mark the cell that holds it; without it the first number is measured from "
                      "min. Y and gives the column, the second from min. X and gives the row");
    overlay->add_flag("--labels", options.labels, "write each point's third field beside its marker");
    overlay->add_flag("--no-world-file", noWorldFile, "write neither the world files (.bpw) nor the coordinate system files (.bmp.aux.xml) beside the images");

    // CLI11 takes argv; the UTF-8 arguments are handed to it in that form.
    std::vector<std::string> arguments = kartiva::ProgramArguments(argc, argv);
    std::vector<char*> utf8Argv;
    for (std::string& argument : arguments)
        utf8Argv.push_back(argument.data());
    try {
        app.parse(int(utf8Argv.size()), utf8Argv.data());
    } catch (const CLI::ParseError& e) {
        // --help and --version end the parse too, with a status of 0.
        return app.exit(e) == 0 ? 0 : kExitUsage;
    }

    try {
        kartiva::WorkingState state;
        state.writeWorldFiles = !noWorldFile;
        state.notify = [](const std::string& path, const std::string& text) {
            std::cerr << path << ": warning: " << text << '\n';
        };
        kartiva::ReadRdcFile(state, rdcPath);
        if (render->parsed()) {
            kartiva::CommandOptions commandOptions;
            if (!range.empty())
                commandOptions.range = *kartiva::ParseRangeText(range);
            if (!noDataColor.empty())
                commandOptions.noDataColor = kartiva::ParseColorText(noDataColor);
            const kartiva::RenderOptions renderOptions = kartiva::RenderOptionsFor(commandOptions, state);
            std::cout << kartiva::RenderRstFile(state, rdcPath, *kartiva::ParseColorText(fromColor), *kartiva::ParseColorText(toColor), nullptr,
                                                renderOptions)
                      << '\n';
        } else {
            state.imageNo = static_cast<std::uint8_t>(on);
            for (const auto& points : pointsPaths) {
                const kartiva::OverlayResult result =
                    kartiva::OverlayPoints(state, points, shape, size, *kartiva::ParseColorText(markColor), options);
                std::cout << result.path << std::endl;
                ReportUndrawn(points, result);
            }
        }
    } catch (const kartiva::KartivaError& e) {
        std::cout.flush();
        std::cerr << kartiva::ErrorLineText(e) << '\n';
        return kExitFailure;
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << kartiva::ErrorBoxText(kartiva::MessageOf(e)) << '\n';
        return kExitFailure;
    }
    return 0;
}
