#pragma once

#include "platform/color.h"
#include "platform/number.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>

namespace kartiva {

// What the last documentation file said about its raster. Every number is held as a Single and
// rounded to an integer only where it is used; the extents and counts also exactly.
struct RSTinfo {
    std::string dataType;  // line 3, as text
    std::string fileType;  // line 4, as text
    std::string refSystem; // line 7, as text: the coordinate system the extents are given in
    float maxX = 0;        // line 11
    float minX = 0;        // line 10
    float maxY = 0;        // line 13
    float minY = 0;        // line 12
    float columns = 0;     // line 5
    float rows = 0;        // line 6
    float cellWidth = 0;   // (maxX - minX) / columns
    float cellHeight = 0;  // (maxY - minY) / rows
    float maxValue = 0;    // line 17
    float minValue = 0;    // line 16
    float flagValue = 0;   // line 22, when it looks numeric
    std::string flagDefinition; // line 23, as text: what the flag value stands for ("none" when nothing)
    // The extents and the counts exactly as their lines write them, for what places the image
    // on the map (a world file, map coordinates); each changes when its Single does.
    ExactDecimal exactMinX;
    ExactDecimal exactMaxX;
    ExactDecimal exactMinY;
    ExactDecimal exactMaxY;
    ExactDecimal exactColumns;
    ExactDecimal exactRows;
};

// The state that the commands share for a whole run. Nothing resets it: each field changes only
// when a command writes it.
struct WorkingState {
    RSTinfo rasterInfo;
    std::string rdcName;         // documentation file last opened, as the user chose it
    std::uint8_t imageNo = 0;    // number of the current numbered image; 255 + 1 gives 0
    std::uint8_t markSize = 0;   // marker size of the point being drawn
    TColor markColor = clBlack;  // marker color of the point being drawn
    // Whether a world file goes beside every numbered image written, so that GIS programs place
    // the image on the map. The command line can turn it off.
    // With the world file goes the .aux.xml file that gives the image its coordinate system.
    bool writeWorldFiles = true;
    // Where a command tells what a person should know that is no failure, such as an image
    // written without a coordinate system: the file it concerns and the text. Set by the front
    // end; while unset, notices go nowhere.
    std::function<void(const std::string& path, const std::string& text)> notify;
    // The notices given, so that each is given once in a run.
    std::set<std::string> noticesGiven;
};

// Gives `text` about `path` to state.notify, unless it has been given before.
void Notify(WorkingState& state, const std::string& path, const std::string& text);

// Path of numbered image n (taken modulo 256): the documentation path less its last four
// characters, n in three digits, ".bmp". C:/maps/dem.rdc and 7 give C:/maps/dem007.bmp.
// Raises CommandError, naming the documentation file, when its file name is shorter than four
// characters, so that the cut would reach into its folder.
std::string ImageFileName(const WorkingState& state, unsigned n);

} // namespace kartiva
