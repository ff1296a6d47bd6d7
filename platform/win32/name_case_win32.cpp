#include "platform/name_case.h"

#include "platform/win32/wide_text.h"

#include <windows.h>

namespace kartiva {

// Windows finds a file whatever the case of the letters in its name, so the file is there
// whenever one of another case is: the path is given with the name as the folder holds it, so
// that messages name the file as the user sees it.
std::string FindIgnoringCase(const std::string& path)
{
    const std::wstring wide = win32::Wide(path);
    if (wide.empty() || wide.find_first_of(L"*?") != std::wstring::npos)
        return path;
    WIN32_FIND_DATAW found {};
    const HANDLE search = ::FindFirstFileW(wide.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return path;
    ::FindClose(search);
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return path;
    const std::size_t end = path.find_last_of("\\/:");
    return path.substr(0, end == std::string::npos ? 0 : end + 1) + win32::Utf8(found.cFileName);
}

} // namespace kartiva
