#include "platform/open_file.h"

#include "platform/errors.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kartiva {

namespace {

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

} // namespace

int OpenForReading(const std::string& path)
{
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT && !path.empty() && !ParentFolderExists(path))
            throw IoError(IoError::kInvalidFilename, path);
        throw IoError::FromErrno(err, path);
    }
    // A folder opens for reading on Linux; as a file it is refused.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        throw IoError::FromErrno(err, path);
    }
    return fd;
}

} // namespace kartiva
