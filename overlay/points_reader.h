#pragma once

#include "platform/number.h"
#include "platform/text_file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kartiva {

// The fields of one line of a points file. The line loses its leading blanks and tabs; the
// first field is the text before the first tab, the second the text after it up to the second
// tab or, when there is no second tab, the end of the line, so that the plain two-column lines
// that spreadsheets write ("lat<TAB>lon") read as they look. The label is the text after the
// second tab up to the next tab or the end of the line, or, when it starts with a double quote,
// the CSV-quoted field that CutLabelField cuts; it is empty when the line has none. A line without
// any tab leaves the first field empty, which the number conversion rejects (CheckFieldSeparator
// first names the separator of a line of numbers separated otherwise).
//
// When both fields are short decimals and nothing else, as in nearly every points file, they
// also come taken apart (`numbers` true), so that the reader of the points need not scan them
// again.
struct PointFields {
    std::string_view first;
    std::string_view second;
    std::string_view label;
    bool numbers = false;
    ShortDecimal firstNumber;
    ShortDecimal secondNumber;
};

// Cuts `line` into its fields. Returns false when nothing but blanks and tabs is left, so the
// line is skipped. The views point into `line`.
bool CutPointFields(std::string_view line, PointFields& fields);

// Streams the data lines of a points file: opens it (the platform's I/O error when it cannot),
// reads and discards the heading line, then hands out the fields of each non-empty line. One
// line buffer is reused throughout, so a file of any length costs no allocation per line. The
// common plain line ("123.45<TAB>678.9<TAB>name") is cut straight in the file's buffer, in one
// pass over its bytes, and not copied at all. A file that begins with a UTF-16 byte-order mark, as
// Excel's "Unicode Text" does, is read as the same text in UTF-8 (TextFile::DecodeMarkedUtf16).
class PointsReader {
public:
    explicit PointsReader(const std::string& path);
    // The part of the file from byte `begin`, the start of a line (from SecondHalf()), to its
    // end: no heading is dropped, and LineNumber() counts the part's lines.
    PointsReader(const std::string& path, std::uint64_t begin);

    // Splits what is left of the file in two parts for two readers, when the file is read as it
    // is (not decoded from UTF-16) and a line starts after the middle of what is left: this
    // reader stops where that line starts, and returns it, the start of the second part.
    std::optional<std::uint64_t> SecondHalf();
    // Whether the reader stopped at a Ctrl-Z at the start of a line, where the text ends: a
    // second part after it holds no points.
    bool EndsAtMark() { return m_file.EndsAtMark(); }

    // The fields of the next data line; false at the end of the file. The views stay valid
    // until the next call.
    bool Next(PointFields& fields);

    // Reads up to `count` data lines into fields[0], fields[1], ...: a run of plain lines taken
    // straight from the buffer, or else the next line of any kind; returns how many (0 at the end
    // of the file). Lines read together are consecutive lines of the file, the last of them line
    // LineNumber(), and the views of all stay valid until the next call. Handing out lines in
    // runs lets the work on each line overlap that on its neighbours.
    std::size_t NextBatch(PointFields* fields, std::size_t count);

    // The number of the line last read, counted from 1; 0 before the first.
    std::uint64_t LineNumber() const { return m_lineNumber; }

    // The size of the file when it was opened.
    std::uint64_t FileBytes() const { return m_fileBytes; }

    void Close() { m_file.Close(); }

private:
    // Takes the next line straight from the buffer when it is a plain line of two short
    // decimals; false, taking nothing, for any other line.
    bool NextPlain(PointFields& fields, std::string_view unread);
    // Takes the next data line of any kind through the line and field rules.
    bool NextGeneral(PointFields& fields);

    TextFile m_file;
    std::string m_line;
    std::uint64_t m_lineNumber = 0;
    std::uint64_t m_fileBytes = 0;
    bool m_decoded = false; // read as UTF-8 decoded from UTF-16
};

} // namespace kartiva
