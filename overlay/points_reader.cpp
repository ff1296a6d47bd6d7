#include "overlay/points_reader.h"

namespace kartiva {

bool CutPointFields(std::string_view line, PointFields& fields)
{
    const auto start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return false;
    line.remove_prefix(start);

    fields = {};
    const auto tab1 = line.find('\t');
    if (tab1 == std::string_view::npos)
        return true;
    fields.first = line.substr(0, tab1);
    const std::string_view rest = line.substr(tab1 + 1);
    const auto tab2 = rest.find('\t');
    fields.second = rest.substr(0, tab2);
    if (tab2 != std::string_view::npos) {
        const std::string_view after = rest.substr(tab2 + 1);
        fields.label = after.substr(0, after.find('\t'));
    }
    return true;
}

PointsReader::PointsReader(const std::string& path) : m_file(path)
{
    // The heading is read and dropped whatever it holds, a valid point included. An empty file
    // has no heading to drop.
    if (!m_file.Eof()) {
        m_file.ReadLine(m_line);
        m_lineNumber = 1;
    }
}

bool PointsReader::Next(PointFields& fields)
{
    while (!m_file.Eof()) {
        m_file.ReadLine(m_line);
        ++m_lineNumber;
        if (CutPointFields(m_line, fields))
            return true;
    }
    return false;
}

} // namespace kartiva
