#include "platform/safe_file.h"

#include "platform/errors.h"
#include "platform/win32/wide_text.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <random>

#include <windows.h>

namespace kartiva {

// The writer's "descriptor" is its file's handle passed through an int (HandleToLong): Windows
// handles carry 32 significant bits, and the row writers only hand it back to WriteAllAt.
//
// The temporary file is marked for deletion from the moment it is made, so that the system
// removes it when its handle closes, also when the process is killed. The mark is taken off just
// before the file takes its real name.
namespace {

HANDLE HandleOf(int fd) { return ::LongToHandle(fd); }

// The part of `path` before its file name: the folder with its separator, a drive ("C:"), or
// nothing for a name in the current folder. Windows takes both separators.
std::string FolderPrefixOf(const std::string& path)
{
    const std::size_t end = path.find_last_of("\\/:");
    return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}

// A hidden name for a temporary file, ".kartiva-" and six random letters or digits.
std::string HiddenName()
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::mutex mutex;
    static std::minstd_rand random(unsigned(::GetCurrentProcessId()) ^ unsigned(std::random_device {}()) ^
                                   unsigned(::GetTickCount64()));
    const std::lock_guard lock(mutex);
    std::string name = ".kartiva-";
    for (int i = 0; i < 6; ++i)
        name += kLetters[random() % (sizeof kLetters - 1)];
    return name;
}

bool MarkForDeletion(HANDLE file, bool deleted)
{
    FILE_DISPOSITION_INFO disposition {};
    disposition.DeleteFile = deleted ? TRUE : FALSE;
    return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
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

SafeFileWriter::SafeFileWriter(std::string target, Commit) : m_target(std::move(target))
{
    m_writeTo = m_target;
    m_folder = FolderPrefixOf(m_writeTo);
    OpenNamed();
}

SafeFileWriter::~SafeFileWriter() { Discard(); }

GraphicsError SafeFileWriter::WriteFailed() const
{
    GraphicsError e = GraphicsError::WriteFailed();
    e.AttachFile(m_target);
    return e;
}

void SafeFileWriter::OpenNamed()
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = m_folder + HiddenName();
        const std::wstring wide = win32::Wide(temp);
        if (wide.empty())
            break;
        // Others may read it; the share of deletion lets it be renamed while it is open.
        const HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                          FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            m_fd = ::HandleToLong(file);
            m_temp = temp;
            // Where the mark cannot be set the file is still removed by Discard(), only not
            // after a kill.
            MarkForDeletion(file, true);
            return;
        }
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            break;
    }
    throw GraphicsError::CannotCreate(m_target);
}

void SafeFileWriter::WriteAt(const void* data, std::size_t size, std::uint64_t offset)
{
    InFile(m_target, [&] { WriteAllAt(m_fd, data, size, offset); });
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

void SafeFileWriter::CommitReplace()
{
    // An existing file is replaced only where an overwrite would be allowed: not a read-only
    // file, and not a folder.
    const std::wstring target = win32::Wide(m_writeTo);
    const std::wstring temp = win32::Wide(m_temp);
    if (target.empty() || m_temp.empty())
        throw GraphicsError::CannotCreate(m_target);
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
        throw GraphicsError::CannotCreate(m_target);
    if (!exists && ::GetLastError() != ERROR_FILE_NOT_FOUND)
        throw GraphicsError::CannotCreate(m_target);

    if (!MarkForDeletion(HandleOf(m_fd), false))
        throw GraphicsError::CannotCreate(m_target);
    Close();
    // ReplaceFileW gives the new file the old one's attributes and security, as an overwrite
    // would keep them; a name that no file holds (or no longer holds) is simply taken.
    bool done = exists && ::ReplaceFileW(target.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                                         nullptr, nullptr);
    if (!done && (!exists || ::GetLastError() == ERROR_FILE_NOT_FOUND))
        done = ::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING);
    if (!done)
        throw GraphicsError::CannotCreate(m_target);
    m_temp.clear();
}

bool SafeFileWriter::CommitNoReplace(const std::string& name)
{
    m_target = name;
    const std::wstring wide = win32::Wide(name);
    const std::wstring temp = win32::Wide(m_temp);
    if (wide.empty() || m_temp.empty())
        throw GraphicsError::CannotCreate(m_target);
    // The file stays open (its handle shares deletion) and is marked again when the name is
    // taken, so that a file kept for another name still goes away with a killed process.
    if (m_fd != -1 && !MarkForDeletion(HandleOf(m_fd), false))
        throw GraphicsError::CannotCreate(m_target);
    // Without MOVEFILE_REPLACE_EXISTING the move never replaces a file, so one that appeared
    // after the caller tested for it survives untouched.
    if (!::MoveFileExW(temp.c_str(), wide.c_str(), 0)) {
        const DWORD error = ::GetLastError();
        if (m_fd != -1)
            MarkForDeletion(HandleOf(m_fd), true);
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
            return false;
        throw GraphicsError::CannotCreate(m_target);
    }
    m_temp.clear();
    try {
        Close();
    } catch (const GraphicsError&) {
        ::DeleteFileW(wide.c_str());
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
        // Gone already when its mark for deletion held; named when it was taken off.
        const std::wstring temp = win32::Wide(m_temp);
        if (!temp.empty())
            ::DeleteFileW(temp.c_str());
        m_temp.clear();
    }
}

} // namespace kartiva
