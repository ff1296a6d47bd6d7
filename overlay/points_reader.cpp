#include "overlay/points_reader.h"

namespace kartiva {

bool CutPointFields(std::string_view line, PointFields& fields)
{
    const auto start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return false;
    line.remove_prefix(start);

    const auto tab1 = line.find('\t');
    if (tab1 == std::string_view::npos) {
        fields.first = {};
        fields.second = {};
        return true;
    }
    fields.first = line.substr(0, tab1);
    const std::string_view rest = line.substr(tab1 + 1);
    const auto tab2 = rest.find('\t');
    fields.second = tab2 == std::string_view::npos ? std::string_view {} : rest.substr(0, tab2);
    return true;
}

PointsReader::PointsReader(const std::string& path) : m_file(path)
{
    // The heading is read and dropped whatever it holds, a valid point included. An empty file
    // has no heading to drop.
    if (!m_file.Eof())
        m_file.ReadLine(m_line);
}

bool PointsReader::Next(PointFields& fields)
{
    while (!m_file.Eof()) {
        m_file.ReadLine(m_line);
        if (CutPointFields(m_line, fields))
            return true;
    }
    return false;
}

} // namespace kartiva
