#pragma once

#include "overlay/points_exports.h"
#include "overlay/points_reader.h"
#include "platform/text_file.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace kartiva::test {

// One data line of a points file as a reader hands it out: its number and its fields.
struct PointsRecord {
    std::uint64_t line;
    std::string first;
    std::string second;
    std::string label;

    bool operator==(const PointsRecord&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const PointsRecord& r)
{
    return out << "line " << r.line << ": [" << r.first << "] [" << r.second << "] [" << r.label << "]";
}

// The data lines of a points file by the line rules and the field rules alone: every line read
// with ReadLine (from the text as UTF-8 when it is marked as UTF-16) and cut with CutPointFields,
// and a line without a tab checked with CheckFieldSeparator, which may raise its error.
inline std::vector<PointsRecord> RecordsByTheRules(const std::string& path)
{
    std::vector<PointsRecord> records;
    TextFile file(path);
    file.DecodeMarkedUtf16();
    std::string line;
    std::uint64_t number = 0;
    while (!file.Eof()) {
        file.ReadLine(line);
        PointFields fields;
        if (++number == 1 || !CutPointFields(line, fields))
            continue;
        if (fields.first.empty())
            CheckFieldSeparator(line);
        records.push_back({number, std::string(fields.first), std::string(fields.second), std::string(fields.label)});
    }
    return records;
}

// The same through PointsReader, which cuts plain lines in its buffer, one line at a time
// (batch 0) or in runs of up to `batch` lines. checkNumbers(fields, record) is called for each
// line whose numbers the reader took apart.
template <typename CheckNumbers>
std::vector<PointsRecord> RecordsByTheReader(const std::string& path, std::size_t batch, CheckNumbers&& checkNumbers)
{
    std::vector<PointsRecord> records;
    PointsReader reader(path);
    std::vector<PointFields> fields(batch == 0 ? 1 : batch);
    for (;;) {
        const std::size_t n = batch == 0 ? (reader.Next(fields[0]) ? 1 : 0) : reader.NextBatch(fields.data(), batch);
        if (n == 0)
            break;
        for (std::size_t i = 0; i < n; ++i) {
            const PointFields& f = fields[i];
            // Lines read together are consecutive, the last of them the reader's line.
            records.push_back({reader.LineNumber() - (n - 1 - i), std::string(f.first), std::string(f.second),
                               std::string(f.label)});
            if (f.numbers)
                checkNumbers(f, records.back());
        }
    }
    reader.Close();
    return records;
}

} // namespace kartiva::test
