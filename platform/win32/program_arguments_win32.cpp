#include "platform/program_arguments.h"

#include "platform/win32/wide_text.h"

#include <windows.h>
#include <shellapi.h>

namespace kartiva {

std::vector<std::string> ProgramArguments(int argc, char** argv)
{
    // Text written to a console is shown as UTF-8; output to a file or pipe is bytes as written.
    ::SetConsoleOutputCP(CP_UTF8);
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide)
        return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(win32::Utf8(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

} // namespace kartiva
