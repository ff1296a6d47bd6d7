#include "platform/safe_file.h"
#include "platform/safe_file_names.h"

#include <algorithm>
#include <cctype>

// The part of the safe writer that is the same on every system: hidden names, the write error and
// what only calls the system's own parts. Making, naming and removing files are in safe_file.cpp
// and win32/safe_file_win32.cpp.
namespace kartiva {

namespace {

constexpr std::string_view kHiddenPrefix = ".kartiva-";

} // namespace

std::string HiddenNameOf(const HiddenNameRandom& random)
{
    static constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string name(kHiddenPrefix);
    for (const unsigned char r : random)
        name += kLetters[r % kLetters.size()];
    return name;
}

bool IsHiddenName(std::string_view name)
{
    if (!name.starts_with(kHiddenPrefix) || name.size() != kHiddenPrefix.size() + HiddenNameRandom().size())
        return false;
    return std::all_of(name.begin() + kHiddenPrefix.size(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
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

void SafeFileWriter::CommitReplace() { CommitGroup(*this, m_target, {}); }

} // namespace kartiva
