#include "platform/safe_file.h"

#include "platform/errors.h"
#include "platform/group_commit_steps.h"
#include "platform/safe_file_names.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <pthread.h>
#include <random>
#include <sys/file.h>
#include <sys/random.h>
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

// The file that writing `target` replaces, after its links. A link that leads to anything but a
// regular file (or to nothing yet), and a device, a FIFO or a socket in the name's own place, are
// refused: a rename would put a regular file in place of the node (of /dev/null itself, for a
// link to it). A folder in the name's own place is left to fail where the file is renamed, with
// "Cannot create file %s", as an overwrite of a folder fails.
std::string ReplacedFile(const std::string& target)
{
    std::string resolved = ResolveLinks(target);
    struct stat st {};
    if (::lstat(resolved.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && (resolved != target || !S_ISDIR(st.st_mode)))
        throw IoError(IoError::kAccessDenied, target);
    return resolved;
}

// A hidden name for a temporary file, from the system's random bytes.
std::string HiddenName()
{
    HiddenNameRandom random {};
    if (::getrandom(random.data(), random.size(), GRND_NONBLOCK) != ssize_t(random.size())) {
        static std::minstd_rand fallback(unsigned(::getpid()) ^ unsigned(std::random_device {}()));
        for (auto& r : random)
            r = static_cast<unsigned char>(fallback());
    }
    return HiddenNameOf(random);
}

// Whether `name` in `folderFd` is still the file open as `fd`: a name that another process
// removed (or that now holds another file) is not.
bool NameHoldsFile(int folderFd, const char* name, int fd)
{
    struct stat byName {}, byFd {};
    return ::fstatat(folderFd, name, &byName, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &byFd) == 0 &&
           byName.st_dev == byFd.st_dev && byName.st_ino == byFd.st_ino;
}

// Removes the hidden files of `folder` that no process holds locked: a writer holds a lock on
// each of its hidden files for as long as it needs it, and the system drops the lock when the
// process ends, however it ends. Done once per folder and process; a folder that cannot be read
// is left alone, as its leftovers harm nothing but the space they take.
void RemoveLeftovers(const std::string& folder)
{
    static std::mutex mutex;
    static std::set<std::string> done;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!done.insert(folder).second)
            return;
    }
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return;
    DIR* dir = ::fdopendir(folderFd);
    if (!dir) {
        ::close(folderFd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsHiddenName(entry->d_name))
            continue;
        const int fd = ::openat(folderFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            NameHoldsFile(folderFd, entry->d_name, fd))
            ::unlinkat(folderFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

// Holds a shared lock on the file `path` names (not following a link), so that the file, once
// kept under a hidden name, is not taken for a leftover. Returns the descriptor that holds it,
// or -1 when the file cannot be opened or another process holds it locked exclusively: then it
// goes unlocked, as nothing better can be done.
int HoldShared(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 && ::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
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

void ReserveFileSpace(int fd, std::uint64_t size)
{
#ifdef __linux__
    // fallocate itself, not posix_fallocate, which writes zeros where the file system has no
    // fallocate: that would write the file twice.
    if (size > 0 && size <= std::uint64_t(std::numeric_limits<off_t>::max()))
        (void)::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(size));
#else
    (void)fd;
    (void)size;
#endif
}

SafeFileWriter::SafeFileWriter(std::string target, Commit commit) : m_target(std::move(target)), m_commit(commit)
{
    m_writeTo = commit == Commit::Replace ? ReplacedFile(m_target) : m_target;
    m_folder = FolderOf(m_writeTo);
    RemoveLeftovers(m_folder);
    OpenUnnamed();
    if (m_fd < 0)
        OpenNamed();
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
            // Between its making and its lock another process may have taken the file for a
            // leftover and removed it; then it is given up for another name.
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !NameHoldsFile(folderFd, name.c_str(), fd)) {
                ::close(fd);
                continue;
            }
            m_fd = fd;
            m_temp = m_folder + "/" + name;
            m_slot = RegisterTemp(folderFd, name);
            if (m_slot < 0)
                ::close(folderFd);
            return;
        }
        else if (errno != EEXIST)
            break;
    }
    ::close(folderFd);
    throw GraphicsError::CannotCreate(m_target);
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

void SafeFileWriter::NameHidden()
{
    if (!m_temp.empty())
        return;
    // The lock comes first, so that the file is never seen unlocked under its hidden name.
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0)
        throw GraphicsError::CannotCreate(m_target);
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

// The steps of CommitGroup, each undone in reverse order unless the whole group is done.
class GroupCommit {
public:
    GroupCommit() = default;
    GroupCommit(const GroupCommit&) = delete;
    GroupCommit& operator=(const GroupCommit&) = delete;

    ~GroupCommit()
    {
        m_steps.UndoUnlessDone();
        for (const std::string& backup : m_backups)
            ::unlink(backup.c_str());
        for (const int fd : m_locks)
            ::close(fd);
    }

    // Refuses, before anything changes, a file whose name now leads elsewhere than when it was
    // made, or to what may not be replaced.
    static void Check(const SafeFileWriter& file)
    {
        if (ReplacedFile(file.m_target) != file.m_writeTo)
            throw GraphicsError::CannotCreate(file.m_target);
        struct stat st {};
        if (::stat(file.m_writeTo.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) &&
            ::faccessat(AT_FDCWD, file.m_writeTo.c_str(), W_OK, AT_EACCESS) != 0)
            throw GraphicsError::CannotCreate(file.m_target);
    }

    bool TakeNew(SafeFileWriter& file, const std::string& name)
    {
        if (!file.CommitNoReplace(name))
            return false;
        m_steps.Add([name] { ::unlink(name.c_str()); });
        return true;
    }

    void Replace(SafeFileWriter& file)
    {
        const std::string& dest = file.m_writeTo;
        struct stat st {};
        if (::stat(dest.c_str(), &st) != 0) {
            if (errno != ENOENT)
                throw GraphicsError::CannotCreate(file.m_target);
            // With no file in the way the complete file simply takes the name, unless one has
            // appeared meanwhile.
            if (file.m_temp.empty() ? file.LinkUnnamed(dest) : ::link(file.m_temp.c_str(), dest.c_str()) == 0) {
                m_steps.Add([dest] { ::unlink(dest.c_str()); });
                m_files.push_back(&file);
                file.Close();
                return;
            }
            if (::stat(dest.c_str(), &st) != 0)
                throw GraphicsError::CannotCreate(file.m_target);
        }
        if (!S_ISREG(st.st_mode))
            throw GraphicsError::CannotCreate(file.m_target);
        // The new file keeps the permission bits of the one it replaces.
        if (::fchmod(file.m_fd, st.st_mode & 0777) != 0)
            throw GraphicsError::CannotCreate(file.m_target);
        file.NameHidden();
        Hold(dest);
        file.Close();
        m_files.push_back(&file);
        // Exchanged, the old file stays under the hidden name until the whole group is done.
        const std::string temp = file.m_temp;
        if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, dest.c_str(), RENAME_EXCHANGE) == 0) {
            m_steps.Add([temp, dest] { ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, dest.c_str(), RENAME_EXCHANGE); });
            return;
        }
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            throw GraphicsError::CannotCreate(file.m_target);
        // A file system that cannot exchange two names keeps the old file under a second name
        // where it allows hard links; where it allows neither, the old file cannot be kept.
        const std::string backup = FolderOf(dest) + "/" + HiddenName();
        const bool kept = ::link(dest.c_str(), backup.c_str()) == 0;
        if (kept)
            m_backups.push_back(backup);
        if (::rename(temp.c_str(), dest.c_str()) != 0)
            throw GraphicsError::CannotCreate(file.m_target);
        file.m_temp.clear();
        if (kept)
            m_steps.Add([backup, dest] { ::rename(backup.c_str(), dest.c_str()); });
    }

    void Remove(const std::string& name)
    {
        struct stat st {};
        if (::lstat(name.c_str(), &st) != 0) {
            if (errno == ENOENT)
                return;
            throw IoError::FromErrno(errno, name);
        }
        if (S_ISLNK(st.st_mode)) {
            // The link goes; what it leads to stays where it is.
            struct stat target {};
            if (::stat(name.c_str(), &target) != 0 || !S_ISREG(target.st_mode))
                return;
            std::array<char, PATH_MAX> link {};
            const ssize_t n = ::readlink(name.c_str(), link.data(), link.size());
            if (n <= 0 || std::size_t(n) >= link.size())
                throw IoError(IoError::kAccessDenied, name);
            if (::unlink(name.c_str()) != 0)
                throw IoError::FromErrno(errno, name);
            const std::string leadsTo(link.data(), std::size_t(n));
            m_steps.Add([leadsTo, name] { (void)!::symlink(leadsTo.c_str(), name.c_str()); });
            return;
        }
        if (!S_ISREG(st.st_mode))
            return;
        Hold(name);
        const std::string backup = FolderOf(name) + "/" + HiddenName();
        if (::renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, backup.c_str(), RENAME_NOREPLACE) != 0)
            throw IoError::FromErrno(errno, name);
        m_backups.push_back(backup);
        m_steps.Add([backup, name] { ::renameat2(AT_FDCWD, backup.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE); });
    }

    // Every name has changed: the old files kept under hidden names go.
    void Done()
    {
        m_steps.Done();
        for (SafeFileWriter* file : m_files)
            file->Discard();
    }

private:
    void Hold(const std::string& path)
    {
        const int fd = HoldShared(path);
        if (fd >= 0)
            m_locks.push_back(fd);
    }

    UndoSteps m_steps;
    std::vector<SafeFileWriter*> m_files;
    std::vector<std::string> m_backups;
    std::vector<int> m_locks;
};

bool CommitGroup(SafeFileWriter& first, const std::string& firstName, std::span<const Companion> companions)
{
    return CommitGroupSteps<GroupCommit>(first, first.m_commit == SafeFileWriter::Commit::NoReplace, firstName, companions);
}

} // namespace kartiva
