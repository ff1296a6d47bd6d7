#pragma once

#include <stdexcept>
#include <string>

namespace kartiva {

// Every failure that a person may see is one of these. The message is built where the
// failure happens and is shown verbatim by the window's error box and by the CLI.
class KartivaError : public std::runtime_error {
public:
    explicit KartivaError(const std::string& message) : std::runtime_error(message) {}
};

// Input/output errors of the text and record files carry a code; the message follows from it:
// 2 "File not found", 3 "Invalid filename", 4 "Too many open files", 5 "File access denied",
// 100 "Read beyond end of file", anything else "I/O error %d".
class IoError : public KartivaError {
public:
    explicit IoError(int code);
    int code() const { return m_code; }

    static constexpr int kFileNotFound = 2;
    static constexpr int kInvalidFilename = 3;
    static constexpr int kTooManyOpenFiles = 4;
    static constexpr int kAccessDenied = 5;
    static constexpr int kReadBeyondEnd = 100;

    // Maps an errno value of a failed open/read to the code that is reported.
    static IoError FromErrno(int err);

private:
    int m_code;
};

// "'%s' is not a valid floating point value", %s the whole text given.
class ConvertError : public KartivaError {
public:
    explicit ConvertError(const std::string& text);
};

// The three floating-point exceptions that the arithmetic rules keep enabled.
class MathError : public KartivaError {
public:
    enum class Kind { DivideByZero, InvalidOperation, Overflow };
    explicit MathError(Kind kind);
    Kind kind() const { return m_kind; }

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

// A message of the program's own (not a platform error), e.g. when no image number is free.
class CommandError : public KartivaError {
public:
    using KartivaError::KartivaError;
};

} // namespace kartiva
