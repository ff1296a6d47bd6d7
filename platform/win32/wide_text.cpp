/*
 * Converts text between UTF-8 and UTF-16 where a path meets a system call, finds the running
 * program's folder, and maps Windows error codes to IoError. Each converter makes two calls: a
 * first call with no buffer to measure the output, then a second to fill a buffer of exactly that
 * size. Any failure yields an empty string.
 */
#include "platform/win32/wide_text.h"

#include <climits>
#include <vector>

namespace kartiva::win32 {

std::wstring Wide(const std::string& utf8)
{
    // The system calls take the length as an int, so larger inputs are refused. Empty input
    // returns at once, since a zero length would fail the call anyway.
    if (utf8.empty() || utf8.size() > std::size_t(INT_MAX))
        return {};
    const int size = int(utf8.size());
    // The length is passed explicitly, so no terminating NUL is counted. MB_ERR_INVALID_CHARS
    // makes malformed UTF-8 fail here with 0, which then yields an empty string.
    const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring wide(std::size_t(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), length);
    // A NUL inside the text would cut the name short where the system reads it.
    if (wide.find(L'\0') != std::wstring::npos)
        return {};
    return wide;
}

std::string Utf8(const std::wstring& utf16)
{
    if (utf16.empty() || utf16.size() > std::size_t(INT_MAX))
        return {};
    const int size = int(utf16.size());
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return {};
    std::string utf8(std::size_t(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

std::string ProgramFolder()
{
    // Paths longer than MAX_PATH come back cut short with ERROR_INSUFFICIENT_BUFFER: grow and ask again.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (n == 0)
            return ".";
        // A result equal to the buffer size means the path was truncated. For example, 260
        // returned into a 260-slot buffer doubles the buffer to 520 and asks again.
        if (n < buffer.size())
            break;
        buffer.resize(buffer.size() * 2);
    }
    std::wstring path(buffer.data());
    const std::size_t separator = path.find_last_of(L"\\/");
    // For example, C:\Tools\k.exe yields C:\Tools.
    return separator == std::wstring::npos ? "." : Utf8(path.substr(0, separator));
}

IoError IoErrorFromSystem(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND: return IoError(IoError::kFileNotFound);
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH: return IoError(IoError::kInvalidFilename);
    case ERROR_TOO_MANY_OPEN_FILES: return IoError(IoError::kTooManyOpenFiles);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: return IoError(IoError::kAccessDenied);
    // Unlisted codes keep their own number in the IoError.
    default: return IoError(int(error));
    }
}

} // namespace kartiva::win32
