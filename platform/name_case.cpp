/*
 * Resolves a path that stat reports as absent by scanning its folder for an entry that is not a
 * folder and whose name matches the last part with ASCII case folded.
 */
#include "platform/name_case.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>

namespace kartiva {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool SameIgnoringCase(const std::string& a, const char* b)
{
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return i == a.size() && b[i] == '\0';
}

} // namespace

std::string FindIgnoringCase(const std::string& path)
{
    struct stat st {};
    // Any other stat failure, such as a denied permission, keeps the path as given, since the file
    // may still be there.
    if (::stat(path.c_str(), &st) == 0 || errno != ENOENT)
        return path;
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty())
        return path;
    DIR* const dir = ::opendir(folder.c_str());
    if (!dir)
        return path;
    std::optional<std::string> found;
    while (const dirent* entry = ::readdir(dir)) {
        // Skips names that do not match, and matches that are not smaller in byte order than the
        // one kept, so the smallest wins.
        if (!SameIgnoringCase(name, entry->d_name) || (found && *found <= entry->d_name))
            continue;
        struct stat entrySt {};
        if (::fstatat(::dirfd(dir), entry->d_name, &entrySt, 0) == 0 && !S_ISDIR(entrySt.st_mode))
            found = entry->d_name;
    }
    ::closedir(dir);
    return found ? path.substr(0, slash == std::string::npos ? 0 : slash + 1) + *found : path;
}

} // namespace kartiva
