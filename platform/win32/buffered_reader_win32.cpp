#include "platform/buffered_reader.h"

#include "platform/errors.h"
#include "platform/win32/wide_text.h"

#include <algorithm>
#include <cstring>

#include <windows.h>

namespace kartiva {

// The reader keeps the file's handle where the POSIX reader keeps its descriptor: Windows
// handles carry 32 significant bits, so that they may pass through an int (HandleToLong).
namespace {

// The largest single read asked of the system at once.
constexpr DWORD kMaxTransfer = DWORD(1) << 30;

HANDLE HandleOf(int fd) { return ::LongToHandle(fd); }

[[noreturn]] void RaiseOpenError(const std::string& path, DWORD error, ReadErrors errors)
{
    if (errors == ReadErrors::Graphics)
        throw GraphicsError::CannotOpen(path);
    IoError e = win32::IoErrorFromSystem(error);
    e.AttachFile(path);
    throw e;
}

// Reads up to n bytes at `offset` with one call: the offset is given with every read, so that
// no read moves a position that another relies on. Returns the count, 0 at the end of the file,
// or -1 with the error in `error`.
std::int64_t ReadOnce(HANDLE file, void* dst, std::size_t n, std::uint64_t offset, DWORD& error)
{
    OVERLAPPED at {};
    at.Offset = DWORD(offset);
    at.OffsetHigh = DWORD(offset >> 32);
    DWORD got = 0;
    if (::ReadFile(file, dst, DWORD(std::min<std::size_t>(n, kMaxTransfer)), &got, &at))
        return got;
    error = ::GetLastError();
    return error == ERROR_HANDLE_EOF ? 0 : -1;
}

} // namespace

BufferedReader::BufferedReader(const std::string& path, std::size_t bufferSize, ReadErrors errors)
    : m_path(path), m_errors(errors), m_buffer(new std::uint8_t[bufferSize]), m_capacity(bufferSize)
{
    const std::wstring wide = win32::Wide(path);
    if (wide.empty())
        RaiseOpenError(path, path.empty() ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_NAME, errors);
    // Others may read the file while it is read here, but nobody may write it or take its name.
    const HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    // A folder cannot be opened as a file: ERROR_ACCESS_DENIED, as on Windows it always was.
    if (file == INVALID_HANDLE_VALUE)
        RaiseOpenError(path, ::GetLastError(), errors);
    m_fd = ::HandleToLong(file);
    // A pipe, a console or a device has no end that can be trusted: only files on a disk are read.
    LARGE_INTEGER size {};
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileSizeEx(file, &size)) {
        Close();
        throw IoError(IoError::kAccessDenied, path);
    }
    m_size = std::uint64_t(std::max<LONGLONG>(size.QuadPart, 0));
}

void BufferedReader::Close()
{
    if (m_fd != -1) {
        ::CloseHandle(HandleOf(m_fd));
        m_fd = -1;
    }
}

void BufferedReader::RaiseReadError(int err) const
{
    IoError e = win32::IoErrorFromSystem(DWORD(err));
    e.AttachFile(m_path);
    RaiseReadFailure(e);
}

std::size_t BufferedReader::ReadAt(void* dst, std::size_t n, std::uint64_t offset) const
{
    std::size_t done = 0;
    while (done < n) {
        DWORD error = 0;
        const std::int64_t got = ReadOnce(HandleOf(m_fd), static_cast<std::uint8_t*>(dst) + done, n - done, offset + done, error);
        if (got < 0)
            RaiseReadError(int(error));
        if (got == 0)
            break;
        done += std::size_t(got);
    }
    return done;
}

std::size_t BufferedReader::ReadFile(std::uint8_t* dst, std::size_t n)
{
    if (m_atEnd || n == 0)
        return 0;
    DWORD error = 0;
    const std::int64_t got = ReadOnce(HandleOf(m_fd), dst, n, m_read, error);
    if (got < 0)
        RaiseReadError(int(error));
    if (got == 0) {
        m_atEnd = true;
        // The file ended before the size it had when it was opened: it was cut short while
        // being read, and what was read is not the whole file.
        if (m_read < m_size)
            RaiseShrunk();
        return 0;
    }
    m_read += std::uint64_t(got);
    return std::size_t(got);
}

// Every read names its offset, m_read being where the file's own position would be.
void BufferedReader::SkipFile(std::uint64_t) {}

} // namespace kartiva
