/*
 * Tests how ReferenceSystemOf turns an IDRISI reference-system name, or a .ref file of that name
 * beside the documentation file, into a WKT system with an axis mapping, or into a notice that the
 * system is unknown. CodeOf reduces each result to one string, so each case is a single
 * comparison. Where PROJ is not installed, every expectation that would need a system becomes the
 * plain unknown notice. PamText is checked for the XML it writes into the auxiliary file.
 */
#include "raster/reference_system.h"

#include "support/coordinate_systems.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace kartiva {
namespace {

using test::TempDir;

// The EPSG code that the system's WKT ends with, "" for none, or "unknown: WHY" with the notice.
std::string CodeOf(const ReferenceSystem& system)
{
    // With no system and an empty notice the result is "plane"; with no system and a notice it is
    // "unknown: " followed by that notice.
    if (!system.system)
        return system.unknown.empty() ? "plane" : "unknown: " + system.unknown;
    const std::string& wkt = system.system->wkt;
    const std::string tail = "AUTHORITY[\"EPSG\",\"";
    // rfind takes the last authority, because nested datum and ellipsoid elements can carry
    // authorities of their own.
    const std::size_t at = wkt.rfind(tail);
    // The authority only counts when it is the final element, so its "]]" must be the one that
    // closes the whole WKT.
    if (at == std::string::npos || wkt.compare(wkt.size() - 3, 3, "\"]]") != 0 || wkt.find("]]", at) != wkt.size() - 2)
        return "no code";
    // Keeps the text between the tail and the final "\"]]" and adds the axis mapping; a WKT ending
    // AUTHORITY["EPSG","32723"]] with mapping 1,2 gives "32723 1,2".
    return wkt.substr(at + tail.size(), wkt.size() - 3 - at - tail.size()) + " " + system.system->axisMapping;
}

// A reference file as GDAL's RST writer and IDRISI write them: labelled lines, the projection's
// parameters among them.
std::string RefFile(const std::string& projection, const std::string& datum, const std::string& originLong,
                    const std::string& originY, const std::string& more = "")
{
    // The ellipsoid axes, false easting and scale are fixed, so only the projection, datum, origin
    // longitude, false northing and the appended lines vary between cases.
    return "ref. system : custom\r\nprojection  : " + projection + "\r\ndatum       : " + datum +
           "\r\ndelta WGS84 : 0 0 0\r\nellipsoid   : whatever\r\nmajor s-ax  : 6378137.000\r\n"
           "minor s-ax  : 6356752.314\r\norigin long : " + originLong + "\r\norigin lat  : 0\r\n"
           "origin X    : 500000\r\norigin Y    : " + originY + "\r\nscale fac   : 0.9996\r\nunits       : m\r\n" +
           more;
}

TEST(ReferenceSystem, NamesAndReferenceFilesGiveTheirEpsgCode)
{
    struct Case {
        const char* refSystem;
        std::string refFile; // written as NAME.ref beside the documentation file, when not empty
        std::string expected;
    };
    // Every unknown system's notice ends with this text.
    const std::string unknownEnd = ": las imágenes se escriben sin sistema de coordenadas (.aux.xml)";
    const Case cases[] = {
        {"latlong", "", "4326 2,1"},
        {"LatLong ", "", "4326 2,1"},
        {"utm-23s", "", "32723 1,2"},
        {"UTM-1N", "", "32601 1,2"},
        {"utm-60s", "", "32760 1,2"},
        {"plane", "", "plane"},
        {"utm-61n", "", "unknown: sistema de referencia 'utm-61n' desconocido" + unknownEnd},
        {"utm-023s", "", "unknown: sistema de referencia 'utm-023s' desconocido" + unknownEnd},
        {"utm-23x", "", "unknown: sistema de referencia 'utm-23x' desconocido" + unknownEnd},
        {"", "", "unknown: sistema de referencia '' desconocido" + unknownEnd},
        // A Transverse Mercator file of UTM zone 23 south is that zone; NAD83 zone 15 north too.
        {"zone23s", RefFile("Transverse Mercator", "WGS84", "-45", "10000000"), "32723 1,2"},
        {"zone15n", RefFile("Transverse Mercator", "NAD83", "-93", "0"), "26915 1,2"},
        {"geo", RefFile("none", "WGS_1984", "0", "0"), "4326 2,1"},
        {"merc", RefFile("Mercator", "WGS84", "0", "0"),
         "unknown: sistema de referencia 'merc' desconocido (%r: proyección 'Mercator' no admitida)" + unknownEnd},
        {"tokyo", RefFile("Transverse Mercator", "Tokyo", "139", "0"),
         "unknown: sistema de referencia 'tokyo' desconocido (%r: datum 'Tokyo' no admitido)" + unknownEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refSystem);
        TempDir dir;
        std::string expected = c.expected;
        if (!c.refFile.empty()) {
            const std::string ref = dir.Write(std::string(c.refSystem) + ".ref", c.refFile);
            // The path that Write returned replaces %r, so the expected notice names the .ref
            // file.
            if (const auto at = expected.find("%r"); at != std::string::npos)
                expected.replace(at, 2, ref);
        }
        // Without PROJ every system it would make is one it does not know.
        if (!test::ProjInstalled() && expected != "plane" && expected.rfind("unknown: ", 0) != 0) {
            std::string name = c.refSystem;
            // Trailing spaces are dropped, so "LatLong " is expected as 'LatLong'; a name of
            // spaces only becomes empty.
            name.erase(name.find_last_not_of(' ') + 1);
            expected = "unknown: sistema de referencia '" + name + "' desconocido" + unknownEnd;
        }
        EXPECT_EQ(CodeOf(ReferenceSystemOf(dir.Path("dem.rdc"), c.refSystem)), expected);
    }
}

TEST(ReferenceSystem, LambertConformalConicFromItsReferenceFile)
{
    // No registry entry has these parameters: the system is written out in full.
    TempDir dir;
    dir.Write("lcc.ref", RefFile("Lambert Conformal Conic", "NAD83", "-96", "0",
                                 "parameters  : 2\r\nstand ln 1  : 33\r\nstand ln 2  : 45\r\n"));
    // The documentation file dem.rdc need not exist; only its folder is used here to find lcc.ref.
    const ReferenceSystem system = ReferenceSystemOf(dir.Path("dem.rdc"), "lcc");
    if (!test::ProjInstalled()) {
        EXPECT_FALSE(system.system);
        EXPECT_EQ(system.unknown, "sistema de referencia 'lcc' desconocido: las imágenes se escriben sin sistema de "
                                  "coordenadas (.aux.xml)");
        return;
    }
    ASSERT_TRUE(system.system) << system.unknown;
    // Parts of the WKT are checked instead of the whole text: the projection, the second standard
    // parallel 45 from "stand ln 2", and the NAD83 datum.
    EXPECT_NE(system.system->wkt.find("PROJECTION[\"Lambert_Conformal_Conic_2SP\"]"), std::string::npos);
    EXPECT_NE(system.system->wkt.find("PARAMETER[\"standard_parallel_2\",45]"), std::string::npos);
    EXPECT_NE(system.system->wkt.find("DATUM[\"North_American_Datum_1983\""), std::string::npos);
}

TEST(ReferenceSystem, AuxFileHoldsTheSystemAsGdalWritesIt)
{
    // The characters <, & and > in the WKT are escaped, and the axis mapping is written as an
    // attribute of SRS.
    EXPECT_EQ(PamText({"GEOGCS[\"A<B&C>\"]", "2,1"}),
              "<PAMDataset>\n  <SRS dataAxisToSRSAxisMapping=\"2,1\">GEOGCS[\"A&lt;B&amp;C&gt;\"]</SRS>\n</PAMDataset>\n");
}

} // namespace
} // namespace kartiva
