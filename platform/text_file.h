#pragma once

#include "platform/buffered_reader.h"

#include <string>

namespace kartiva {

// A text file opened for reading, read one line at a time. A line is every byte up to the next
// LF; the LF and a CR directly before it are not part of the line; a CR not followed by LF is
// dropped without ending the line. A Ctrl-Z byte where a line would begin ends the file. Bytes
// are taken as they are. Reads go through a large buffer, so a line may be of any length.
class TextFile {
public:
    // Opens for reading; raises IoError ("File not found", ...) when it cannot.
    explicit TextFile(const std::string& path);

    // True as soon as no unread byte is left, or a Ctrl-Z stands where the next line begins.
    bool Eof();

    // Reads the next line into `line` (replacing its content). Reading at the end gives "".
    void ReadLine(std::string& line);

    void Close() { m_file.Close(); }

private:
    BufferedReader m_file;
};

} // namespace kartiva
