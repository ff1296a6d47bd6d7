#pragma once

#include "platform/errors.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace kartiva {

// Writes all `size` bytes at `offset` of an open file, whatever the file position; raises
// "Stream write error" when a write fails.
void WriteAllAt(int fd, const void* data, std::size_t size, std::uint64_t offset);

// Writes a file so that no reader ever sees it half-written: the bytes go to a fresh temporary
// file in the target's folder, which takes the target's name only once it is complete. If the
// writer is destroyed before it is committed, the temporary file is removed.
class SafeFileWriter {
public:
    // Creates the temporary file beside `target`; raises "Cannot create file %s" with the
    // target's name when the folder does not allow it.
    explicit SafeFileWriter(std::string target);
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    int fd() const { return m_fd; }
    const std::string& target() const { return m_target; }

    // Writes at an offset; "Stream write error" on failure. Whole-file writers use fd().
    void WriteAt(const void* data, std::size_t size, std::uint64_t offset);

    // Gives the complete file the target's name, replacing a file of that name.
    void CommitReplace();
    // Gives the complete file the name `name` (in the target's folder) only if no file of that
    // name exists. Returns false when one does; the complete file is kept, so that the caller
    // may commit it under another name, and removed if the writer is destroyed uncommitted.
    bool CommitNoReplace(const std::string& name);

private:
    // "Stream write error", naming the file being written.
    GraphicsError WriteFailed() const;
    void Finish();
    void Discard();

    std::string m_target;
    std::string m_temp;
    int m_fd = -1;
};

} // namespace kartiva
