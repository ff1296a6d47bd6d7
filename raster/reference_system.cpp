/*
 * Turns the reference system name of a documentation file into a definition for
 * CoordinateSystemOf. "latlong" and "utm-" names map straight to EPSG codes, and any other name is
 * looked up as a .ref file beside the documentation file, whose labelled lines become a PROJ
 * string. A name that yields no system leaves a message in result.unknown, except "plane", which
 * leaves both the system and the message empty. PamText writes a found system as the text of an
 * .aux.xml file.
 */
#include "raster/reference_system.h"

#include "platform/errors.h"
#include "platform/file_exists.h"
#include "platform/path_separators.h"
#include "platform/text_file.h"
#include "raster/rdc_reader.h"

#include <charconv>
#include <map>

namespace kartiva {

namespace {

std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

std::string Trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// "utm-23s" gives 32723; 0 for any other text.
int UtmCode(const std::string& name)
{
    // "utm-" plus one or two zone digits plus a hemisphere letter is six or seven characters, and
    // any other length is refused.
    if (name.size() < 6 || name.size() > 7 || name.compare(0, 4, "utm-") != 0)
        return 0;
    const char hemisphere = name.back();
    int zone = 0;
    const char* const first = name.data() + 4;
    const char* const last = name.data() + name.size() - 1;
    const auto [end, ec] = std::from_chars(first, last, zone);
    // The digits must fill everything between "utm-" and the hemisphere letter, so "utm-2xs" and
    // "utm-05n" are refused, as is any zone outside 1 to 60.
    if (ec != std::errc() || end != last || zone < 1 || zone > 60 || *first == '0')
        return 0;
    // The caller passes the lower-cased key, so only 'n' and 's' need testing; "utm-60n" gives
    // 32660.
    if (hemisphere == 'n')
        return 32600 + zone;
    if (hemisphere == 's')
        return 32700 + zone;
    return 0;
}

// A number of a reference file, written with a decimal point as they are; nothing for any other text.
std::optional<double> RefNumber(const std::map<std::string, std::string>& fields, const char* label)
{
    const auto found = fields.find(label);
    if (found == fields.end())
        return std::nullopt;
    const std::string& text = found->second;
    double value = 0;
    const char* first = text.data();
    // from_chars takes no leading plus sign, so one is skipped here.
    if (!text.empty() && text[0] == '+')
        ++first;
    const auto [end, ec] = std::from_chars(first, text.data() + text.size(), value);
    // A number followed by any other character, such as "500000 m", is refused rather than read in
    // part.
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The datums whose names PROJ knows, as reference files spell them.
std::optional<std::string> DatumOf(const std::string& text)
{
    std::string key;
    for (const char c : Lower(text))
        if (c != ' ' && c != '_' && c != '-')
            key += c;
    if (key == "wgs84" || key == "wgs1984")
        return "WGS84";
    if (key == "nad83" || key == "northamericandatum1983")
        return "NAD83";
    if (key == "nad27" || key == "northamericandatum1927")
        return "NAD27";
    return std::nullopt;
}

std::string Number(double value)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// The PROJ definition of a reference file's labelled lines, or why there is none.
std::string ProjDefinition(const std::map<std::string, std::string>& fields, std::string& why)
{
    const auto text = [&](const char* label) {
        const auto found = fields.find(label);
        return found == fields.end() ? std::string() : found->second;
    };
    const std::string projection = Lower(text("projection"));
    const std::optional<std::string> datum = DatumOf(text("datum"));
    // The datum is checked first, so even a latitude/longitude file must name one of the three
    // datums.
    if (!datum) {
        why = "datum '" + text("datum") + "' no admitido";
        return {};
    }
    if (projection == "none" || projection == "latitude/longitude")
        return "+proj=longlat +datum=" + *datum + " +type=crs";

    const std::string units = Lower(text("units"));
    if (units != "m" && units != "meters" && units != "metres") {
        why = "unidades '" + text("units") + "' no admitidas";
        return {};
    }
    const auto originLong = RefNumber(fields, "origin long"), originLat = RefNumber(fields, "origin lat");
    const auto originX = RefNumber(fields, "origin x"), originY = RefNumber(fields, "origin y");
    if (!originLong || !originLat || !originX || !originY) {
        why = "origen incompleto";
        return {};
    }
    const std::string common = " +lat_0=" + Number(*originLat) + " +lon_0=" + Number(*originLong) + " +x_0=" +
                               Number(*originX) + " +y_0=" + Number(*originY) + " +datum=" + *datum +
                               " +units=m +type=crs";
    if (projection == "transverse mercator") {
        const auto scale = RefNumber(fields, "scale fac");
        if (!scale || *scale <= 0) {
            why = "factor de escala no válido";
            return {};
        }
        return "+proj=tmerc +k=" + Number(*scale) + common;
    }
    if (projection == "lambert conformal conic") {
        const auto first = RefNumber(fields, "stand ln 1"), second = RefNumber(fields, "stand ln 2");
        if (!first) {
            why = "falta el paralelo estándar";
            return {};
        }
        // With only the first standard parallel given, lat_2 repeats it, so "stand ln 1: 40" alone
        // gives "+lat_1=40 +lat_2=40".
        return "+proj=lcc +lat_1=" + Number(*first) + " +lat_2=" + Number(second.value_or(*first)) + common;
    }
    why = "proyección '" + text("projection") + "' no admitida";
    return {};
}

// The reference file of `name` beside the documentation file, in the spellings of the name that
// copies from other systems carry; empty when there is none.
std::string RefFileOf(const std::string& rdcPath, const std::string& name)
{
    const std::size_t slash = rdcPath.find_last_of(kPathSeparators);
    const std::string folder = slash == std::string::npos ? std::string() : rdcPath.substr(0, slash + 1);
    // The candidates are tried in this order and the first that exists wins; for a name "Zone"
    // these are "Zone.ref", then "Zone.REF", then "zone.ref".
    for (const std::string& candidate : {name + ".ref", name + ".REF", Lower(name) + ".ref"})
        if (FileExists(folder + candidate))
            return folder + candidate;
    return {};
}

} // namespace

ReferenceSystem ReferenceSystemOf(const std::string& rdcPath, const std::string& refSystem)
{
    const std::string name = Trimmed(refSystem);
    const std::string key = Lower(name);
    ReferenceSystem result;
    // A plane system returns with neither a system nor a message.
    if (key == "plane")
        return result;
    const std::string unknown = "sistema de referencia '" + name + "' desconocido";
    const std::string noSystem = ": las imágenes se escriben sin sistema de coordenadas (.aux.xml)";

    std::string definition;
    if (key == "latlong")
        definition = "EPSG:4326";
    else if (const int code = UtmCode(key))
        definition = "EPSG:" + std::to_string(code);
    else if (const std::string refFile = name.empty() ? std::string() : RefFileOf(rdcPath, name); !refFile.empty()) {
        std::map<std::string, std::string> fields;
        try {
            TextFile file(refFile);
            std::string line;
            while (!file.Eof()) {
                file.ReadLine(line);
                const std::size_t colon = line.find(':');
                if (colon != std::string::npos)
                    fields.emplace(Lower(Trimmed(line.substr(0, colon))), Trimmed(RdcValueText(line)));
            }
            file.Close();
        } catch (const KartivaError& e) {
            result.unknown = unknown + " (" + refFile + ": " + e.what() + ")" + noSystem;
            return result;
        }
        std::string why;
        definition = ProjDefinition(fields, why);
        if (definition.empty()) {
            result.unknown = unknown + " (" + refFile + ": " + why + ")" + noSystem;
            return result;
        }
    }
    if (!definition.empty())
        result.system = CoordinateSystemOf(definition);
    // Reached without a system when no name matched and no reference file was found, or when
    // CoordinateSystemOf gives none for the definition.
    if (!result.system)
        result.unknown = unknown + noSystem;
    return result;
}

std::string PamText(const CoordinateSystem& system)
{
    // WKT holds no character that XML escapes but '&', '<' and '>', and those only in names.
    std::string wkt;
    for (const char c : system.wkt) {
        if (c == '&')
            wkt += "&amp;";
        else if (c == '<')
            wkt += "&lt;";
        else if (c == '>')
            wkt += "&gt;";
        else
            wkt += c;
    }
    // The result is a whole PAM document ending in a line end: one PAMDataset holding a single SRS
    // element whose text is the escaped WKT.
    return "<PAMDataset>\n  <SRS dataAxisToSRSAxisMapping=\"" + system.axisMapping + "\">" + wkt +
           "</SRS>\n</PAMDataset>\n";
}

} // namespace kartiva
