#include "platform/safe_file.h"

#include "platform/errors.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <random>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Follows symbolic links from `path` to the file they lead to (which need not exist yet, as an
// overwrite through a dangling link would create it). Relative links count from their own
// folder. A loop, or a chain longer than the system would follow, cannot be written through.
std::string ResolveLinks(const std::string& target)
{
    std::string current = target;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        std::array<char, PATH_MAX> link {};
        const ssize_t n = ::readlink(current.c_str(), link.data(), link.size());
        if (n <= 0 || std::size_t(n) >= link.size())
            throw GraphicsError::CannotCreate(target);
        const std::string next(link.data(), std::size_t(n));
        if (next[0] == '/' || current.find('/') == std::string::npos)
            current = next;
        else
            current = FolderOf(current) + "/" + next;
    }
    throw GraphicsError::CannotCreate(target);
}

// A hidden name for a temporary file, ".kartiva-" and six random letters or digits.
std::string HiddenName()
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::array<unsigned char, 6> random {};
    if (::getrandom(random.data(), random.size(), GRND_NONBLOCK) != ssize_t(random.size())) {
        static std::minstd_rand fallback(unsigned(::getpid()) ^ unsigned(std::random_device {}()));
        for (auto& r : random)
            r = static_cast<unsigned char>(fallback());
    }
    std::string name = ".kartiva-";
    for (const unsigned char r : random)
        name += kLetters[r % (sizeof kLetters - 1)];
    return name;
}

// Hidden temporary files that SIGINT, SIGTERM or SIGHUP must not leave behind. The handler may
// only make async-signal-safe calls, so each entry is a folder descriptor and a short name in
// fixed storage; a writer publishes its entry by storing the descriptor last.
struct TempSlot {
    std::atomic<int> folderFd {-1};
    char name[32] = {};
};
std::array<TempSlot, 8> g_tempSlots;
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemoveTempFilesAndDie(int sig)
{
    const int savedErrno = errno;
    for (TempSlot& slot : g_tempSlots) {
        const int folder = slot.folderFd.load(std::memory_order_acquire);
        if (folder >= 0)
            ::unlinkat(folder, slot.name, 0);
    }
    // SA_RESETHAND has restored the default action; the signal, blocked while this handler
    // runs, ends the process as it would have without the handler.
    ::raise(sig);
    errno = savedErrno;
}

// Installed once, and only for signals that would end the process anyway: a program that
// handles or ignores them itself keeps its own way.
void InstallCleanupHandlers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (const int sig : kCleanupSignals) {
            struct sigaction old {};
            if (::sigaction(sig, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL)
                continue;
            struct sigaction action {};
            action.sa_handler = RemoveTempFilesAndDie;
            action.sa_flags = SA_RESETHAND;
            sigemptyset(&action.sa_mask);
            ::sigaction(sig, &action, nullptr);
        }
    });
}

int RegisterTemp(int folderFd, const std::string& name)
{
    InstallCleanupHandlers();
    if (name.size() >= sizeof(TempSlot::name))
        return -1;
    for (std::size_t i = 0; i < g_tempSlots.size(); ++i) {
        TempSlot& slot = g_tempSlots[i];
        int expected = -1;
        // Claim the slot with a value no descriptor has, fill in the name, then publish.
        if (slot.folderFd.compare_exchange_strong(expected, -2, std::memory_order_acquire)) {
            std::memcpy(slot.name, name.c_str(), name.size() + 1);
            slot.folderFd.store(folderFd, std::memory_order_release);
            return int(i);
        }
    }
    return -1;
}

void UnregisterTemp(int& slot)
{
    if (slot >= 0)
        g_tempSlots[std::size_t(slot)].folderFd.store(-1, std::memory_order_release);
    slot = -1;
}

// Holds SIGINT, SIGTERM and SIGHUP back while a hidden file is created and registered, so that
// no signal falls between the two.
class CleanupSignalsHeld {
public:
    CleanupSignalsHeld()
    {
        sigset_t set;
        sigemptyset(&set);
        for (const int sig : kCleanupSignals)
            sigaddset(&set, sig);
        ::pthread_sigmask(SIG_BLOCK, &set, &m_old);
    }
    ~CleanupSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &m_old, nullptr); }

private:
    sigset_t m_old;
};

std::string ProcPathOf(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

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

SafeFileWriter::SafeFileWriter(std::string target, Commit commit) : m_target(std::move(target))
{
    m_writeTo = commit == Commit::Replace ? ResolveLinks(m_target) : m_target;
    m_folder = FolderOf(m_writeTo);
    OpenUnnamed();
    if (m_fd < 0)
        OpenNamed();
}

SafeFileWriter::~SafeFileWriter() { Discard(); }

GraphicsError SafeFileWriter::WriteFailed() const
{
    GraphicsError e = GraphicsError::WriteFailed();
    e.AttachFile(m_target);
    return e;
}

void SafeFileWriter::OpenUnnamed()
{
    const int fd = ::open(m_folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0) {
        // File systems without unnamed files answer one of these; any other error is the
        // folder's own refusal.
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)
            return;
        throw GraphicsError::CannotCreate(m_target);
    }
    // The file is named through its /proc link; without /proc it could never be named.
    if (::access(ProcPathOf(fd).c_str(), F_OK) != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

void SafeFileWriter::OpenNamed()
{
    const int folderFd = ::open(m_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        throw GraphicsError::CannotCreate(m_target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = HiddenName();
        const CleanupSignalsHeld held;
        // Created with 0666 so that the umask gives it the usual permissions.
        const int fd = ::openat(folderFd, name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
        if (fd >= 0) {
            m_fd = fd;
            m_temp = m_folder + "/" + name;
            m_slot = RegisterTemp(folderFd, name);
            if (m_slot < 0)
                ::close(folderFd);
            return;
        }
        if (errno != EEXIST)
            break;
    }
    ::close(folderFd);
    throw GraphicsError::CannotCreate(m_target);
}

void SafeFileWriter::WriteAt(const void* data, std::size_t size, std::uint64_t offset)
{
    InFile(m_target, [&] { WriteAllAt(m_fd, data, size, offset); });
}

void SafeFileWriter::Close()
{
    if (m_fd < 0)
        return;
    const int fd = m_fd;
    m_fd = -1;
    // A delayed write error (a full disk on some file systems) shows only when the file closes.
    if (::close(fd) != 0)
        throw WriteFailed();
}

bool SafeFileWriter::LinkUnnamed(const std::string& path)
{
    if (::linkat(AT_FDCWD, ProcPathOf(m_fd).c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    throw GraphicsError::CannotCreate(m_target);
}

void SafeFileWriter::CommitReplace()
{
    // An existing file is replaced only where an overwrite would be allowed, and the new one
    // keeps its permission bits.
    struct stat st {};
    const bool exists = ::stat(m_writeTo.c_str(), &st) == 0;
    if (!exists && errno != ENOENT)
        throw GraphicsError::CannotCreate(m_target);
    if (exists) {
        if (::faccessat(AT_FDCWD, m_writeTo.c_str(), W_OK, AT_EACCESS) != 0)
            throw GraphicsError::CannotCreate(m_target);
        if (::fchmod(m_fd, st.st_mode & 0777) != 0)
            throw GraphicsError::CannotCreate(m_target);
    }

    if (m_temp.empty()) {
        // With no file in the way the unnamed file simply takes the name; otherwise it takes a
        // hidden name for the moment it needs to be renamed over the old file.
        if (!exists && LinkUnnamed(m_writeTo)) {
            Close();
            return;
        }
        const int folderFd = ::open(m_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folderFd < 0)
            throw GraphicsError::CannotCreate(m_target);
        for (int attempt = 0; attempt < 100 && m_temp.empty(); ++attempt) {
            const std::string name = HiddenName();
            const CleanupSignalsHeld held;
            m_slot = RegisterTemp(folderFd, name);
            if (LinkUnnamed(m_folder + "/" + name))
                m_temp = m_folder + "/" + name;
            else
                UnregisterTemp(m_slot);
        }
        if (m_slot < 0)
            ::close(folderFd);
        if (m_temp.empty())
            throw GraphicsError::CannotCreate(m_target);
    }
    Close();
    if (::rename(m_temp.c_str(), m_writeTo.c_str()) != 0)
        throw GraphicsError::CannotCreate(m_target);
    m_temp.clear();
    Discard();
}

bool SafeFileWriter::CommitNoReplace(const std::string& name)
{
    m_target = name;
    if (m_temp.empty()) {
        if (!LinkUnnamed(name))
            return false;
        try {
            Close();
        } catch (const GraphicsError&) {
            ::unlink(name.c_str());
            throw;
        }
        return true;
    }

    Close();
    // A hard link never replaces an existing name, so a file that appeared after the caller
    // tested for it survives untouched.
    if (::link(m_temp.c_str(), name.c_str()) != 0) {
        const int err = errno;
        if (err == EEXIST)
            return false;
        if (err == EPERM || err == ENOTSUP || err == EOPNOTSUPP) {
            // Folders that do not support hard links: rename without replacing.
            if (::renameat2(AT_FDCWD, m_temp.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) {
                m_temp.clear();
                Discard();
                return true;
            }
            if (errno == EEXIST)
                return false;
        }
        throw GraphicsError::CannotCreate(m_target);
    }
    Discard();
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
    if (m_slot >= 0) {
        const int folderFd = g_tempSlots[std::size_t(m_slot)].folderFd.load(std::memory_order_acquire);
        UnregisterTemp(m_slot);
        if (folderFd >= 0)
            ::close(folderFd);
    }
}

} // namespace kartiva
