#include "platform/safe_file.h"

#include "platform/errors.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kartiva {

namespace {

std::string FolderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

} // namespace

void WriteAllAt(int fd, const void* data, std::size_t size, std::uint64_t offset)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t done = ::pwrite(fd, p, size, off_t(offset));
        if (done < 0) {
            if (errno == EINTR)
                continue;
            throw GraphicsError::WriteFailed();
        }
        if (done == 0)
            throw GraphicsError::WriteFailed();
        p += done;
        size -= std::size_t(done);
        offset += std::uint64_t(done);
    }
}

SafeFileWriter::SafeFileWriter(std::string target) : m_target(std::move(target))
{
    std::string pattern = FolderOf(m_target) + "/.kartiva-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    m_fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (m_fd < 0)
        throw GraphicsError::CannotCreate(m_target);
    m_temp = name.data();
    // mkostemp makes the file private; a finished image is as readable as any created file.
    ::fchmod(m_fd, 0644);
}

SafeFileWriter::~SafeFileWriter() { Discard(); }

GraphicsError SafeFileWriter::WriteFailed() const
{
    GraphicsError e = GraphicsError::WriteFailed();
    e.AttachFile(m_target);
    return e;
}

void SafeFileWriter::WriteAt(const void* data, std::size_t size, std::uint64_t offset)
{
    InFile(m_target, [&] { WriteAllAt(m_fd, data, size, offset); });
}

void SafeFileWriter::Finish()
{
    if (m_fd < 0)
        return;
    const int fd = m_fd;
    m_fd = -1;
    // A delayed write error (a full disk on some file systems) shows only when the file closes.
    if (::close(fd) != 0)
        throw WriteFailed();
}

void SafeFileWriter::CommitReplace()
{
    Finish();
    if (::rename(m_temp.c_str(), m_target.c_str()) != 0)
        throw GraphicsError::CannotCreate(m_target);
    m_temp.clear();
}

bool SafeFileWriter::CommitNoReplace(const std::string& name)
{
    if (m_fd >= 0)
        Finish();
    m_target = name;
    // A hard link never replaces an existing name, so a file that appeared after the caller
    // tested for it survives untouched.
    if (::link(m_temp.c_str(), m_target.c_str()) != 0) {
        const int err = errno;
        if (err == EEXIST)
            return false;
        if (err == EPERM || err == ENOTSUP || err == EOPNOTSUPP) {
            // Folders that do not support hard links: rename without replacing.
            if (::renameat2(AT_FDCWD, m_temp.c_str(), AT_FDCWD, m_target.c_str(), RENAME_NOREPLACE) == 0) {
                m_temp.clear();
                return true;
            }
            if (errno == EEXIST)
                return false;
        }
        throw GraphicsError::CannotCreate(m_target);
    }
    ::unlink(m_temp.c_str());
    m_temp.clear();
    return true;
}

void SafeFileWriter::Discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.empty()) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
    }
}

} // namespace kartiva
