#include "overlay/points_reader.h"

#include "overlay/points_exports.h"

#include <cstring>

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
        fields.label = CutLabelField(rest.substr(tab2 + 1));
    }
    return true;
}

PointsReader::PointsReader(const std::string& path) : m_file(path), m_fileBytes(m_file.Remaining())
{
    m_decoded = m_file.DecodeMarkedUtf16();
    // The heading is read and dropped whatever it holds, a valid point included. An empty file
    // has no heading to drop.
    if (!m_file.Eof()) {
        m_file.ReadLine(m_line);
        m_lineNumber = 1;
    }
}

PointsReader::PointsReader(const std::string& path, std::uint64_t begin)
    : m_file(path), m_fileBytes(m_file.Remaining())
{
    m_file.StartAt(begin);
}

std::optional<std::uint64_t> PointsReader::SecondHalf()
{
    if (m_decoded)
        return std::nullopt;
    const std::uint64_t left = m_file.Remaining();
    const std::optional<std::uint64_t> start = m_file.LineStartFrom(m_fileBytes - left + left / 2);
    if (!start || !m_file.StopAt(*start))
        return std::nullopt;
    return start;
}

// A plain line: the two fields are short decimals and nothing else, each ended by a tab but
// the second also by the line's end, no CR stands before the end of the label, and the line
// ends within the buffer. Its fields are exactly those CutPointFields gives, as the line starts
// with a digit, "-", "." or ",", never with a blank or a tab; a CR after the label changes no
// field.
bool PointsReader::NextPlain(PointFields& fields, std::string_view unread)
{
    const char* const begin = unread.data();
    const char* const end = begin + unread.size();
    const char* const firstEnd = ScanShortDecimal(begin, end, fields.firstNumber);
    if (!firstEnd || firstEnd == end || *firstEnd != '\t')
        return false;
    const char* const secondEnd = ScanShortDecimal(firstEnd + 1, end, fields.secondNumber);
    if (!secondEnd || secondEnd == end)
        return false;
    const char* lineEnd = secondEnd;
    fields.label = {};
    if (*secondEnd == '\t') {
        const char* const labelBegin = secondEnd + 1;
        const char* p = labelBegin;
        if (p != end && *p == '"')
            return false;
        while (p != end && *p != '\t' && *p != '\n' && *p != '\r')
            ++p;
        if (p == end || *p == '\r')
            return false;
        fields.label = {labelBegin, std::size_t(p - labelBegin)};
        lineEnd = p;
        if (*p == '\t') {
            lineEnd = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
            if (!lineEnd)
                return false;
        }
    } else if (*secondEnd != '\n') {
        return false;
    }
    fields.first = {begin, std::size_t(firstEnd - begin)};
    fields.second = {firstEnd + 1, std::size_t(secondEnd - firstEnd - 1)};
    fields.numbers = true;
    m_file.TakeLines(std::size_t(lineEnd + 1 - begin), 1);
    ++m_lineNumber;
    return true;
}

std::size_t PointsReader::NextBatch(PointFields* fields, std::size_t count)
{
    if (count == 0)
        return 0;
    if (!NextPlain(fields[0], m_file.Unread()))
        return NextGeneral(fields[0]) ? 1 : 0;
    // No more is read into the buffer while the run lasts: that would move the bytes the views
    // of the lines before point to.
    std::size_t n = 1;
    while (n < count && NextPlain(fields[n], m_file.Buffered()))
        ++n;
    return n;
}

bool PointsReader::Next(PointFields& fields)
{
    return NextPlain(fields, m_file.Unread()) || NextGeneral(fields);
}

bool PointsReader::NextGeneral(PointFields& fields)
{
    fields.numbers = false;
    while (!m_file.Eof()) {
        m_file.ReadLine(m_line);
        ++m_lineNumber;
        if (CutPointFields(m_line, fields)) {
            if (fields.first.empty())
                CheckFieldSeparator(m_line);
            return true;
        }
    }
    return false;
}

} // namespace kartiva
