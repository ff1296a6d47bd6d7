#include "platform/buffered_reader.h"

#include "platform/errors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kartiva {

namespace {

// The largest single read the kernel completes at once.
constexpr std::size_t kMaxTransfer = std::size_t(1) << 30;

// Linux answers ENOENT both for a missing file and for a missing folder on its path; the two
// are told apart by looking at the folder that should hold the file.
bool ParentFolderExists(const std::string& path)
{
    std::size_t end = path.size();
    while (end > 1 && path[end - 1] == '/')
        --end;
    const std::size_t slash = path.rfind('/', end - (end > 0 ? 1 : 0));
    if (slash == std::string::npos)
        return true; // the current folder
    const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    struct stat st {};
    return ::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

[[noreturn]] void RaiseOpenError(const std::string& path, int err, ReadErrors errors)
{
    if (errors == ReadErrors::Graphics)
        throw GraphicsError::CannotOpen(path);
    if (err == ENOENT && !path.empty() && !ParentFolderExists(path))
        throw IoError(IoError::kInvalidFilename, path);
    throw IoError::FromErrno(err, path);
}

} // namespace

BufferedReader::BufferedReader(const std::string& path, std::size_t bufferSize, ReadErrors errors)
    : m_path(path), m_errors(errors), m_buffer(new std::uint8_t[bufferSize]), m_capacity(bufferSize)
{
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; anything but a regular
    // file is refused right after, so no read ever blocks on it.
    do {
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (m_fd < 0 && errno == EINTR);
    // A socket cannot be opened at all (ENXIO): it is refused like the other non-files below.
    if (m_fd < 0 && errno == ENXIO)
        throw IoError(IoError::kAccessDenied, path);
    if (m_fd < 0)
        RaiseOpenError(path, errno, errors);
    // A folder opens for reading on Linux; as a file it is refused.
    struct stat st {};
    if (::fstat(m_fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        Close();
        RaiseOpenError(path, err, errors);
    }
    // A FIFO, device or socket has no end that can be trusted (/dev/zero never ends, a FIFO
    // waits for its writer): only regular files are read.
    if (!S_ISREG(st.st_mode)) {
        Close();
        throw IoError(IoError::kAccessDenied, path);
    }
    m_size = std::uint64_t(std::max<off_t>(st.st_size, 0));
    ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

void BufferedReader::Close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void BufferedReader::RaiseReadError(int err) const { RaiseReadFailure(IoError::FromErrno(err, m_path)); }

std::size_t BufferedReader::ReadAt(void* dst, std::size_t n, std::uint64_t offset) const
{
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(m_fd, static_cast<std::uint8_t*>(dst) + done, std::min(n - done, kMaxTransfer),
                                    off_t(offset + done));
        if (got > 0)
            done += std::size_t(got);
        else if (got == 0)
            break;
        else if (errno != EINTR)
            RaiseReadError(errno);
    }
    return done;
}

std::size_t BufferedReader::ReadFile(std::uint8_t* dst, std::size_t n)
{
    if (m_atEnd || n == 0)
        return 0;
    for (;;) {
        const ssize_t got = ::read(m_fd, dst, std::min(n, kMaxTransfer));
        if (got > 0) {
            m_read += std::uint64_t(got);
            return std::size_t(got);
        }
        if (got == 0) {
            m_atEnd = true;
            // The file ended before the size it had when it was opened: it was cut short while
            // being read, and what was read is not the whole file.
            if (m_read < m_size)
                RaiseShrunk();
            return 0;
        }
        if (errno != EINTR)
            RaiseReadError(errno);
    }
}

void BufferedReader::SkipFile(std::uint64_t n)
{
    if (::lseek(m_fd, off_t(n), SEEK_CUR) < 0)
        RaiseReadError(errno);
}

} // namespace kartiva
