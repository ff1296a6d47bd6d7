#pragma once

#include "platform/errors.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kartiva {

struct Companion;

// Writes all `size` bytes at `offset` of an open file, whatever the file position; raises
// "Stream write error" when a write fails.
void WriteAllAt(int fd, const void* data, std::size_t size, std::uint64_t offset);

// Asks the file system to set aside room for the first `size` bytes of a file about to be
// written in full, so that the writes that follow find their blocks allocated: on ext4 they then
// skip delayed allocation's reservation of every page (an 8000 x 8000 render, 192 MB, took 6 %
// less time). Only a request, leaving the file's size as it is: where the file system cannot, or
// the disk is full, nothing happens, and the writes meet the failure as they would have.
void ReserveFileSpace(int fd, std::uint64_t size);

// Writes a file so that no reader ever sees it half-written: the bytes go to a temporary file in
// the folder of the file it is to become, which takes its name only once it is complete.
//
// The temporary file has no name at all where the file system allows it (O_TMPFILE), so a
// process that is killed part-way leaves nothing behind. Elsewhere it is a hidden
// ".kartiva-XXXXXX" file, removed when the writer is destroyed uncommitted and, should the
// process be ended by SIGINT, SIGTERM or SIGHUP, by the signal handler.
//
// A replaced file keeps what its owner set up: a file this user may not write is refused as an
// overwrite would refuse it, the new file takes the old one's permission bits, and a symbolic
// link to a regular file is written through to its target. A name that is, or links to, anything
// else that is no folder (a device such as /dev/null, a FIFO, a socket) is refused with "File
// access denied", naming it, and left as it is: replacing it would replace the node itself.
// A new file gets the usual 0666 less the umask.
//
// Every hidden file a writer makes is locked (flock) for as long as the writer may need it. The
// first writer of a process in a folder removes the hidden files there that no one holds locked:
// those that a process ended by SIGKILL, or a machine that went down, left behind.
class SafeFileWriter {
public:
    enum class Commit {
        Replace,   // CommitReplace(): the file may replace the target
        NoReplace, // CommitNoReplace(): the file takes a name that no file holds
    };

    // Creates the temporary file in the target's folder (for Replace, the folder of the file
    // that a symbolic link at the target leads to); raises "Cannot create file %s" with the
    // target's name when the folder does not allow it.
    SafeFileWriter(std::string target, Commit commit);
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    int Fd() const { return m_fd; }
    const std::string& Target() const { return m_target; }

    // Writes at an offset; "Stream write error" on failure. Whole-file writers use Fd().
    void WriteAt(const void* data, std::size_t size, std::uint64_t offset);

    // Gives the complete file the target's name, replacing a file of that name. Raises "Cannot
    // create file %s" when that file exists and this user may not write it.
    void CommitReplace();
    // Gives the complete file the name `name` (in the target's folder) only if no file of that
    // name exists. Returns false when one does; the complete file is kept, so that the caller
    // may commit it under another name, and removed if the writer is destroyed uncommitted.
    bool CommitNoReplace(const std::string& name);

private:
    friend bool CommitGroup(SafeFileWriter& first, const std::string& firstName, std::span<const Companion> companions);
    friend class GroupCommit;

    // "Stream write error", naming the file being written.
    GraphicsError WriteFailed() const;
    void OpenUnnamed();
    void OpenNamed();
    // Gives the unnamed file the name `path`; false when a file of that name exists.
    bool LinkUnnamed(const std::string& path);
    // Gives the complete file a hidden locked name in its folder (the one it may already have).
    void NameHidden();
    void Close();
    void Discard();

    std::string m_target;
    std::string m_writeTo; // the file that is replaced: the target, or where its links lead
    std::string m_folder;  // where the temporary file lies
    std::string m_temp;    // the hidden name of a named temporary file; empty for an unnamed one
    int m_fd = -1;
    int m_slot = -1; // where the named temporary file is known to the signal handler
    Commit m_commit;
};

// A file that goes with the first file of a group (the world file of an image, say): the
// complete file that takes the name `name`, or, when `file` is null, no file at all, so that a
// file of that name that describes an earlier first file does not stay beside the new one.
struct Companion {
    std::string name;
    SafeFileWriter* file = nullptr;
};

// Gives `first` and its companions their names together. `first` takes `firstName` without
// replacing anything when made with Commit::NoReplace (false, and nothing changed, when a file of
// that name exists), or replaces its target with Commit::Replace. A companion replaces a file of
// its name as CommitReplace() does; one without a file removes a regular file of its name (or a
// symbolic link to one, not what it leads to); a name that is anything else stays as it is,
// since it describes no earlier file.
//
// Either every name changes or none: each old file is kept under a hidden name until all have
// taken theirs, and a step that fails puts back every step before it and raises its error,
// naming the file that failed. Only a process killed during the few renames leaves some names
// changed; it leaves no file of its own behind once the next writer in the folder has run.
bool CommitGroup(SafeFileWriter& first, const std::string& firstName, std::span<const Companion> companions);

} // namespace kartiva
