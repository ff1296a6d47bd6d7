#include "platform/safe_file.h"

#include "platform/errors.h"
#include "platform/group_commit_steps.h"
#include "platform/safe_file_names.h"
#include "platform/win32/wide_text.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <vector>

#include <windows.h>

namespace kartiva {

// The writer's "descriptor" is its file's handle passed through an int (HandleToLong): Windows
// handles carry 32 significant bits, and the row writers only hand it back to WriteAllAt.
//
// A hidden file of a writer (a temporary file, or an old file kept while a group takes its names)
// is held open by it without sharing write access: that is its lock. Nobody else can open it for
// writing meanwhile, and the next writer in the folder removes every hidden file that it can open
// for writing, which only one that no process holds can be. A temporary file is also marked for
// deletion from the moment it is made, so that the system removes it when its handle closes, also
// when the process is killed; the mark is taken off just before the file takes its real name.
namespace {

HANDLE HandleOf(int fd) { return ::LongToHandle(fd); }

// The part of `path` before its file name: the folder with its separator, a drive ("C:"), or
// nothing for a name in the current folder. Windows takes both separators.
std::string FolderPrefixOf(const std::string& path)
{
    const std::size_t end = path.find_last_of("\\/:");
    return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}

// A hidden name for a temporary file.
std::string HiddenName()
{
    static std::mutex mutex;
    static std::minstd_rand random(unsigned(::GetCurrentProcessId()) ^ unsigned(std::random_device {}()) ^
                                   unsigned(::GetTickCount64()));
    const std::lock_guard lock(mutex);
    HiddenNameRandom bytes {};
    for (auto& b : bytes)
        b = static_cast<unsigned char>(random() % 62);
    return HiddenNameOf(bytes);
}

bool MarkForDeletion(HANDLE file, bool deleted)
{
    FILE_DISPOSITION_INFO disposition {};
    disposition.DeleteFile = deleted ? TRUE : FALSE;
    return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// What a name holds, without following a link (a reparse point): nothing, a file on a disk, a
// folder, a link, or something else (a device such as NUL or COM1, a pipe).
enum class Kind { None, File, Folder, Link, Other };

Kind KindOf(const std::string& path, DWORD* error = nullptr)
{
    const std::wstring wide = win32::Wide(path);
    if (wide.empty())
        return Kind::Other;
    const HANDLE h = ::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = ::GetLastError();
        if (error)
            *error = e;
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? Kind::None : Kind::Other;
    }
    Kind kind = Kind::Other;
    BY_HANDLE_FILE_INFORMATION info {};
    if (::GetFileType(h) == FILE_TYPE_DISK && ::GetFileInformationByHandle(h, &info)) {
        if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            kind = Kind::Link;
        else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            kind = Kind::Folder;
        else
            kind = Kind::File;
    }
    ::CloseHandle(h);
    return kind;
}

bool IsReadOnly(const std::string& path)
{
    const DWORD attributes = ::GetFileAttributesW(win32::Wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

// The file that writing `target` replaces: the target itself. A link (a symbolic link or a
// junction) and a device are refused with "File access denied": a rename would put a file in
// place of the link, not of what it leads to. A folder is left to fail where the file is
// renamed, with "Cannot create file %s", as an overwrite of a folder fails.
std::string ReplacedFile(const std::string& target)
{
    const Kind kind = KindOf(target);
    if (kind == Kind::Link || kind == Kind::Other)
        throw IoError(IoError::kAccessDenied, target);
    return target;
}

// Removes the hidden files of `folder` that no process holds: each writer holds its hidden
// files open without sharing write access, so that one that opens for writing here is held by
// nobody, left by a process that ended before it could remove it. Done once per folder and
// process; a folder that cannot be read is left alone.
void RemoveLeftovers(const std::string& folderPrefix)
{
    static std::mutex mutex;
    static std::set<std::string> done;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!done.insert(folderPrefix).second)
            return;
    }
    const std::wstring pattern = win32::Wide(folderPrefix + ".kartiva-*");
    if (pattern.empty())
        return;
    WIN32_FIND_DATAW found {};
    const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::string name = win32::Utf8(found.cFileName);
        if (!IsHiddenName(name) ||
            (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY)))
            continue;
        const HANDLE h = ::CreateFileW(win32::Wide(folderPrefix + name).c_str(), GENERIC_WRITE | DELETE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h != INVALID_HANDLE_VALUE)
            ::CloseHandle(h);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

// Holds the file `path` names open without sharing write access, so that, once kept under a
// hidden name, it is not taken for a leftover. Returns its handle, or null when the file cannot
// be opened so: then it goes unheld, as nothing better can be done.
HANDLE Hold(const std::string& path)
{
    const HANDLE h = ::CreateFileW(win32::Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

// Gives the open file `file` the name `path` (in the same folder) if no file holds it: a rename
// of the handle, which stays open, so that the file is held until it has its name. Returns the
// system's error, 0 when done.
DWORD RenameOpen(HANDLE file, const std::string& path)
{
    const std::wstring wide = win32::Wide(path);
    if (wide.empty())
        return ERROR_INVALID_NAME;
    // The system takes the new name as a full path of its own form, "\??\C:\...".
    const DWORD length = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (length == 0)
        return ::GetLastError();
    std::wstring full(length, L'\0');
    const DWORD written = ::GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
    if (written == 0 || written >= length)
        return ERROR_INVALID_NAME;
    full.resize(written);
    full.insert(0, L"\\??\\");
    const std::size_t bytes = offsetof(FILE_RENAME_INFO, FileName) + (full.size() + 1) * sizeof(wchar_t);
    std::vector<std::uint8_t> buffer(bytes);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = DWORD(full.size() * sizeof(wchar_t));
    std::memcpy(info->FileName, full.c_str(), (full.size() + 1) * sizeof(wchar_t));
    if (::SetFileInformationByHandle(file, FileRenameInfo, info, DWORD(bytes)))
        return 0;
    return ::GetLastError();
}

bool Exists(DWORD error) { return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS; }

// Moves the file `from` to the name `to`, which no file may hold.
bool MoveNoReplace(const std::string& from, const std::string& to)
{
    return ::MoveFileExW(win32::Wide(from).c_str(), win32::Wide(to).c_str(), 0) != 0;
}

} // namespace

void WriteAllAt(int fd, const void* data, std::size_t size, std::uint64_t offset)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        OVERLAPPED at {};
        at.Offset = DWORD(offset);
        at.OffsetHigh = DWORD(offset >> 32);
        DWORD done = 0;
        if (!::WriteFile(HandleOf(fd), p, DWORD(std::min<std::size_t>(size, std::size_t(1) << 30)), &done, &at) || done == 0)
            throw GraphicsError::WriteFailed();
        p += done;
        size -= done;
        offset += done;
    }
}

// Not asked of Windows: what NTFS's own reservation (FileAllocationInfo) does to the speed of the
// writes that follow has not been measured, so they go as before.
void ReserveFileSpace(int, std::uint64_t) {}

SafeFileWriter::SafeFileWriter(std::string target, Commit commit) : m_target(std::move(target)), m_commit(commit)
{
    m_writeTo = commit == Commit::Replace ? ReplacedFile(m_target) : m_target;
    m_folder = FolderPrefixOf(m_writeTo);
    RemoveLeftovers(m_folder);
    OpenNamed();
}

void SafeFileWriter::OpenNamed()
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = m_folder + HiddenName();
        const std::wstring wide = win32::Wide(temp);
        if (wide.empty())
            break;
        // Others may read it, and nobody may write it: see the lock above. The share of
        // deletion lets the file be renamed and removed by name while it is open.
        const HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                          FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            m_fd = ::HandleToLong(file);
            m_temp = temp;
            // Where the mark cannot be set the file is still removed by Discard(), or by the
            // next writer in the folder after a kill.
            MarkForDeletion(file, true);
            return;
        }
        if (!Exists(::GetLastError()))
            break;
    }
    throw GraphicsError::CannotCreate(m_target);
}

void SafeFileWriter::Close()
{
    if (m_fd == -1)
        return;
    const HANDLE file = HandleOf(m_fd);
    m_fd = -1;
    if (!::CloseHandle(file))
        throw WriteFailed();
}

bool SafeFileWriter::CommitNoReplace(const std::string& name)
{
    m_target = name;
    if (m_fd == -1 || m_temp.empty())
        throw GraphicsError::CannotCreate(m_target);
    if (!MarkForDeletion(HandleOf(m_fd), false))
        throw GraphicsError::CannotCreate(m_target);
    // The rename never replaces a file, so one that appeared after the caller tested for it
    // survives untouched; the file, still marked, goes with a killed process.
    const DWORD error = RenameOpen(HandleOf(m_fd), name);
    if (error != 0) {
        MarkForDeletion(HandleOf(m_fd), true);
        if (Exists(error))
            return false;
        throw GraphicsError::CannotCreate(m_target);
    }
    m_temp.clear();
    try {
        Close();
    } catch (const GraphicsError&) {
        ::DeleteFileW(win32::Wide(name).c_str());
        throw;
    }
    return true;
}

void SafeFileWriter::Discard()
{
    if (m_fd != -1) {
        ::CloseHandle(HandleOf(m_fd));
        m_fd = -1;
    }
    if (!m_temp.empty()) {
        // Gone already when its mark for deletion held.
        ::DeleteFileW(win32::Wide(m_temp).c_str());
        m_temp.clear();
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
        for (const HANDLE h : m_holds)
            ::CloseHandle(h);
        // Undone, the old files have their names back; one that could not take it back stays
        // under its hidden name rather than be lost.
        if (m_steps.IsDone()) {
            for (const std::string& backup : m_backups)
                ::DeleteFileW(win32::Wide(backup).c_str());
        }
        for (SafeFileWriter* file : m_files)
            file->Discard();
    }

    // Refuses, before anything changes, a file whose name has become a link or a device since
    // it was made, or that may not be replaced (a read-only file).
    static void Check(const SafeFileWriter& file)
    {
        ReplacedFile(file.m_target);
        if (KindOf(file.m_writeTo) == Kind::File && IsReadOnly(file.m_writeTo))
            throw GraphicsError::CannotCreate(file.m_target);
    }

    bool TakeNew(SafeFileWriter& file, const std::string& name)
    {
        if (!file.CommitNoReplace(name))
            return false;
        m_steps.Add([name] { ::DeleteFileW(win32::Wide(name).c_str()); });
        return true;
    }

    void Replace(SafeFileWriter& file)
    {
        const std::string& dest = file.m_writeTo;
        const HANDLE handle = HandleOf(file.m_fd);
        const Kind kind = KindOf(dest);
        if (kind != Kind::None && kind != Kind::File)
            throw GraphicsError::CannotCreate(file.m_target);
        if (kind == Kind::File) {
            // The new file keeps the old one's attributes (hidden, archive ...), as an
            // overwrite would.
            FILE_BASIC_INFO old {};
            const HANDLE held = Hold(dest);
            if (held) {
                m_holds.push_back(held);
                if (::GetFileInformationByHandleEx(held, FileBasicInfo, &old, sizeof old)) {
                    FILE_BASIC_INFO basic {};
                    basic.FileAttributes = old.FileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                                                 FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
                    if (basic.FileAttributes)
                        ::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);
                }
            }
            // The old file stays under a hidden name until the whole group is done.
            const std::string backup = FolderPrefixOf(dest) + HiddenName();
            if (!MoveNoReplace(dest, backup))
                throw GraphicsError::CannotCreate(file.m_target);
            m_backups.push_back(backup);
            m_steps.Add([backup, dest] { MoveNoReplace(backup, dest); });
        }
        if (!MarkForDeletion(handle, false))
            throw GraphicsError::CannotCreate(file.m_target);
        m_files.push_back(&file);
        if (RenameOpen(handle, dest) != 0) {
            MarkForDeletion(handle, true);
            throw GraphicsError::CannotCreate(file.m_target);
        }
        // Undone, the new file goes: removed by name, it disappears when its handle closes.
        m_steps.Add([dest] { ::DeleteFileW(win32::Wide(dest).c_str()); });
        file.m_temp.clear();
        file.Close();
    }

    void Remove(const std::string& name)
    {
        DWORD error = 0;
        const Kind kind = KindOf(name, &error);
        if (kind == Kind::None)
            return;
        if (kind == Kind::Other && error != 0) {
            IoError e = win32::IoErrorFromSystem(error);
            e.AttachFile(name);
            throw e;
        }
        // A link goes only when it leads to a file; what it leads to stays where it is.
        if (kind == Kind::Link) {
            const DWORD attributes = ::GetFileAttributesW(win32::Wide(name).c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
                return;
        } else if (kind != Kind::File) {
            return;
        }
        if (const HANDLE held = Hold(name))
            m_holds.push_back(held);
        const std::string backup = FolderPrefixOf(name) + HiddenName();
        if (!MoveNoReplace(name, backup)) {
            IoError e = win32::IoErrorFromSystem(::GetLastError());
            e.AttachFile(name);
            throw e;
        }
        m_backups.push_back(backup);
        m_steps.Add([backup, name] { MoveNoReplace(backup, name); });
    }

    // Every name has changed: the old files kept under hidden names go.
    void Done() { m_steps.Done(); }

private:
    UndoSteps m_steps;
    std::vector<SafeFileWriter*> m_files;
    std::vector<std::string> m_backups;
    std::vector<HANDLE> m_holds;
};

bool CommitGroup(SafeFileWriter& first, const std::string& firstName, std::span<const Companion> companions)
{
    return CommitGroupSteps<GroupCommit>(first, first.m_commit == SafeFileWriter::Commit::NoReplace, firstName, companions);
}

} // namespace kartiva
