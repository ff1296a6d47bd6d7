#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace kartiva {

// Every failure that a person may see is one of these. The message is built where the
// failure happens and is shown verbatim by the window's error box and by the CLI.
//
// Many messages ("File not found", "Read beyond end of file", a conversion error) do not say
// which file they concern. Such an error also carries the file's path, and for a fault on one
// line of a text file that line's number (counted from 1), so that the window can show them
// under the message and the CLI can print "PATH: TEXT" or "PATH:LINE: TEXT". what() stays the
// exact message either way.
class KartivaError : public std::runtime_error {
public:
    explicit KartivaError(const std::string& message) : std::runtime_error(message) {}

    // The file the message concerns, when the message does not name it itself; else empty.
    const std::string& Path() const { return m_path; }
    // The line of that file the fault lies on, or 0 when it is not about one line.
    std::uint64_t Line() const { return m_line; }
    // "PATH", "PATH:LINE", or "" when the error names no file.
    std::string Location() const;

    // Names the file (and line) the message concerns. The first file named stays: the step
    // nearest the fault knows it best. A message that already holds the path is left alone, so
    // "Cannot create file /x/a.bmp" never shows its path twice.
    void AttachFile(const std::string& path, std::uint64_t line = 0);
    // For a fault found by a reader of a later part of the file, whose lines it counted from
    // that part's start: the lines before the part are added to the line named.
    void MoveLineOn(std::uint64_t linesBefore)
    {
        if (m_line != 0)
            m_line += linesBefore;
    }

private:
    std::string m_path;
    std::uint64_t m_line = 0;
};

// Runs `step`; a KartivaError it raises goes on its way naming `path` (and `line`) when it
// names no file yet. Readers wrap the work they do on one file, or on one of its lines, in it.
template <class Step>
decltype(auto) InFile(const std::string& path, std::uint64_t line, Step&& step)
{
    try {
        return std::forward<Step>(step)();
    } catch (KartivaError& e) {
        e.AttachFile(path, line);
        throw;
    }
}

template <class Step>
decltype(auto) InFile(const std::string& path, Step&& step)
{
    return InFile(path, 0, std::forward<Step>(step));
}

// Input/output errors of the text and record files carry a code; the message follows from it:
// 2 "File not found", 3 "Invalid filename", 4 "Too many open files", 5 "File access denied",
// 100 "Read beyond end of file", anything else "I/O error %d".
class IoError : public KartivaError {
public:
    explicit IoError(int code);
    // The same error about the file at `path`.
    IoError(int code, const std::string& path);
    int Code() const { return m_code; }

    static constexpr int kFileNotFound = 2;
    static constexpr int kInvalidFilename = 3;
    static constexpr int kTooManyOpenFiles = 4;
    static constexpr int kAccessDenied = 5;
    static constexpr int kReadBeyondEnd = 100;

    // Maps an errno value of a failed open/read to the code that is reported.
    static IoError FromErrno(int err);
    static IoError FromErrno(int err, const std::string& path);

private:
    int m_code;
};

// A person's text as a message quotes it: whole up to 200 characters, else its first 200
// followed by "…", so that a huge field is never repeated whole in a message.
std::string QuotedText(const std::string& text);

// "'%s' is not a valid floating point value", %s the text given (QuotedText).
class ConvertError : public KartivaError {
public:
    explicit ConvertError(const std::string& text);
};

// The three floating-point exceptions that the arithmetic rules keep enabled.
class MathError : public KartivaError {
public:
    enum class Kind { DivideByZero, InvalidOperation, Overflow };
    explicit MathError(Kind kind);
    Kind ErrorKind() const { return m_kind; }

private:
    Kind m_kind;
};

// Graphics failures: "Out of system resources", "Cannot create file %s", "Stream write error",
// "Cannot open file %s", "Stream read error", "Bitmap image is not valid",
// "Unknown picture file extension (.%s)".
class GraphicsError : public KartivaError {
public:
    using KartivaError::KartivaError;

    static GraphicsError OutOfResources();
    static GraphicsError CannotCreate(const std::string& path);
    static GraphicsError WriteFailed();
    static GraphicsError CannotOpen(const std::string& path);
    static GraphicsError ReadFailed();
    static GraphicsError InvalidBitmap();
    static GraphicsError UnknownExtension(const std::string& ext);
};

// The message a person is shown for any failure that ends a command: a Kartiva error's own text,
// and "Out of memory" when memory ran out, rather than the name of the exception's type.
std::string MessageOf(const std::exception& e);

// A message of the program's own (not a platform error), e.g. when no image number is free.
class CommandError : public KartivaError {
public:
    using KartivaError::KartivaError;
};

} // namespace kartiva
