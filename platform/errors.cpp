/*
 * Turns failures into the messages a person sees. I/O codes and errno values map to fixed texts,
 * and any other code is shown by its number. AttachFile records where a fault lies and Location
 * formats it. QuotedText shortens a quoted field at a UTF-8 character boundary. MessageOf turns
 * running out of memory into one fixed text.
 */
#include "platform/errors.h"

#include <cerrno>
#include <new>
#include <string_view>

namespace kartiva {

namespace {

std::string IoMessage(int code)
{
    switch (code) {
    case IoError::kFileNotFound: return "File not found";
    case IoError::kInvalidFilename: return "Invalid filename";
    case IoError::kTooManyOpenFiles: return "Too many open files";
    case IoError::kAccessDenied: return "File access denied";
    case IoError::kReadBeyondEnd: return "Read beyond end of file";
    // Codes outside the five named give their number, e.g. 13 gives "I/O error 13".
    default: return "I/O error " + std::to_string(code);
    }
}

const char* MathMessage(MathError::Kind kind)
{
    switch (kind) {
    case MathError::Kind::DivideByZero: return "Floating point division by zero";
    case MathError::Kind::InvalidOperation: return "Invalid floating point operation";
    case MathError::Kind::Overflow: return "Floating point overflow";
    }
    // Reached only by a value outside the three enumerators.
    return "Invalid floating point operation";
}

} // namespace

void KartivaError::AttachFile(const std::string& path, std::uint64_t line)
{
    // An empty path never counts as a name, so a later, non-empty path can still be attached.
    if (!m_path.empty() || path.empty())
        return;
    if (std::string_view(what()).find(path) != std::string_view::npos)
        return;
    m_path = path;
    m_line = line;
}

std::string KartivaError::Location() const
{
    if (m_path.empty() || m_line == 0)
        return m_path;
    return m_path + ":" + std::to_string(m_line);
}

IoError::IoError(int code) : KartivaError(IoMessage(code)), m_code(code) {}

IoError::IoError(int code, const std::string& path) : IoError(code) { AttachFile(path); }

IoError IoError::FromErrno(int err, const std::string& path)
{
    // The message stays the code's own text, and the path goes only into Path().
    IoError e = FromErrno(err);
    e.AttachFile(path);
    return e;
}

IoError IoError::FromErrno(int err)
{
    switch (err) {
    case ENOENT: return IoError(kFileNotFound);
    // A folder on the path that does not exist, or a path component that is a file.
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return IoError(kInvalidFilename);
    case EMFILE:
    case ENFILE: return IoError(kTooManyOpenFiles);
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return IoError(kAccessDenied);
    // Other errno values become the code themselves.
    default: return IoError(err);
    }
}

std::string QuotedText(const std::string& text)
{
    constexpr std::size_t kMaxQuoted = 200;
    if (text.size() <= kMaxQuoted)
        return text;
    // A UTF-8 character that straddles the cut is left out whole rather than halved; texts in a
    // single-byte encoding are cut at 200 bytes.
    std::size_t cut = kMaxQuoted;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    std::size_t lead = cut;
    // From byte 200, steps back over at most three continuation bytes (10xxxxxx). For example, a
    // three-byte character starting at byte 199 has its continuation at 200, so lead reaches 199.
    // That byte is 0xE2 or similar (≥ 0xC0), so cut becomes 199 and the character is dropped
    // whole.
    while (lead > 0 && cut - lead < 3 && (byte(lead) & 0xC0) == 0x80)
        --lead;
    if (lead < cut && byte(lead) >= 0xC0)
        cut = lead;
    return text.substr(0, cut) + "\u2026";
}

ConvertError::ConvertError(const std::string& text)
    : KartivaError("'" + QuotedText(text) + "' is not a valid floating point value")
{
}

MathError::MathError(Kind kind) : KartivaError(MathMessage(kind)), m_kind(kind) {}

GraphicsError GraphicsError::OutOfResources() { return GraphicsError("Out of system resources"); }
// The path is part of the message, so AttachFile's check later leaves these errors without a
// separate path.
GraphicsError GraphicsError::CannotCreate(const std::string& path) { return GraphicsError("Cannot create file " + path); }
GraphicsError GraphicsError::WriteFailed() { return GraphicsError("Stream write error"); }
GraphicsError GraphicsError::CannotOpen(const std::string& path) { return GraphicsError("Cannot open file " + path); }
GraphicsError GraphicsError::ReadFailed() { return GraphicsError("Stream read error"); }
GraphicsError GraphicsError::InvalidBitmap() { return GraphicsError("Bitmap image is not valid"); }
GraphicsError GraphicsError::UnknownExtension(const std::string& ext)
{
    return GraphicsError("Unknown picture file extension (." + ext + ")");
}

std::string MessageOf(const std::exception& e)
{
    // A size beyond what a string or vector can hold is memory that cannot be had as well.
    if (dynamic_cast<const std::bad_alloc*>(&e) || dynamic_cast<const std::length_error*>(&e))
        return "Out of memory";
    // Every other exception shows its what() text unchanged.
    return e.what();
}

} // namespace kartiva
