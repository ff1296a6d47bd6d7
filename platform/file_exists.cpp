/*
 * Uses stat to reject missing paths and folders, then localtime_r to turn the last-write time into
 * a local calendar year for the range test.
 */
#include "platform/file_exists.h"

#include <ctime>
#include <sys/stat.h>

namespace kartiva {

bool FileExists(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    std::tm local {};
    const std::time_t t = st.st_mtime;
    if (!::localtime_r(&t, &local))
        return false;
    const int year = local.tm_year + 1900;
    return year >= 1980 && year <= 2107;
}

} // namespace kartiva
