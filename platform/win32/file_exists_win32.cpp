/*
 * Reports whether a path names something other than a folder whose last write, in local time,
 * falls in a year from 1980 to 2107.
 */
#include "platform/file_exists.h"

#include "platform/win32/wide_text.h"

#include <windows.h>

namespace kartiva {

bool FileExists(const std::string& path)
{
    const std::wstring wide = win32::Wide(path);
    WIN32_FILE_ATTRIBUTE_DATA data {};
    if (wide.empty() || !::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    FILETIME local {};
    SYSTEMTIME time {};
    // A write time that cannot be turned into a local calendar date counts as no file, just as a
    // failed lookup does.
    if (!::FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) || !::FileTimeToSystemTime(&local, &time))
        return false;
    return time.wYear >= 1980 && time.wYear <= 2107;
}

} // namespace kartiva
