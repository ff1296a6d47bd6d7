#include "platform/name_case.h"

#include "support/temp_dir.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kartiva {
namespace {

TEST(FindIgnoringCase, TakesANameOfAnotherCaseOnlyWhenTheNameItselfIsMissing)
{
    const struct {
        std::vector<const char*> files;   // a name ending in "/" is a folder
        const char* asked;
        const char* found;
    } kCases[] = {
        {{"dem.rst"}, "dem.rst", "dem.rst"},
        {{"DEM.RST"}, "DEM.rst", "DEM.RST"},
        {{"name.Rst"}, "NAME.rst", "name.Rst"},
        {{"DEM.rst", "DEM.RST"}, "DEM.rst", "DEM.rst"},        // the name itself first
        {{"dem.RST", "DEM.RST"}, "Dem.rst", "DEM.RST"},        // then the first in byte order
        {{"DEM.RST/"}, "DEM.rst", "DEM.rst"},                  // never a folder
        {{"DEM.RST/", "dem.Rst"}, "DEM.rst", "dem.Rst"},
        {{"dem.rs", "dem.rstx", "xdem.rst"}, "dem.rst", "dem.rst"},
        {{"ÑANDÚ.RST"}, "ÑANDÚ.rst", "ÑANDÚ.RST"},
        {{}, "dem.rst", "dem.rst"},
    };
    for (const auto& c : kCases) {
        test::TempDir dir;
        // A folder that ignores case (Windows's) cannot hold two names of one file: such cases
        // are for the others.
        dir.Write("case-probe", "x");
        if (c.files.size() > 1 && std::filesystem::exists(dir.Path("CASE-PROBE")))
            continue;
        std::filesystem::remove(dir.Path("case-probe"));
        for (const std::string name : c.files) {
            if (name.back() == '/')
                std::filesystem::create_directory(dir.Path(name.substr(0, name.size() - 1)));
            else
                dir.Write(name, "x");
        }
        EXPECT_EQ(FindIgnoringCase(dir.Path(c.asked)), dir.Path(c.found)) << c.asked;
    }
    // A folder that cannot be found leaves the name as it is.
    EXPECT_EQ(FindIgnoringCase("/nonexistent-kartiva-folder/DEM.rst"), "/nonexistent-kartiva-folder/DEM.rst");
}

} // namespace
} // namespace kartiva
