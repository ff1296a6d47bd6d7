// kartiva.exe: the Kartiva window made of the Win32 common controls.

#include "app/rules/form_design.h"
#include "app/rules/window_arguments.h"
#include "main_window.h"
#include "platform/number.h"
#include "platform/program_arguments.h"
#include "win32_dialogs.h"

#include <commctrl.h>
#include <objbase.h>

#include <exception>
#include <string>
#include <vector>

namespace {

constexpr int kExitUsage = 2;

// A path as the system makes it full: relative to the current folder.
std::string FullPath(const std::string& path)
{
    const std::wstring wide = kartiva::win32app::Text16(path);
    const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return path;
    std::wstring full(size, L'\0');
    full.resize(GetFullPathNameW(wide.c_str(), size, full.data(), nullptr));
    return kartiva::win32app::Text8(full);
}

} // namespace

int main(int argc, char* argv[])
{
    using namespace kartiva;
    using namespace kartiva::win32app;
    // The arguments in UTF-16 from the system, as Explorer passes them: a quoted path, perhaps
    // with letters outside the ANSI code page.
    const std::vector<std::string> all = ProgramArguments(argc, argv);
    const WindowArguments arguments = ParseWindowArguments(std::vector<std::string>(all.begin() + 1, all.end()));
    switch (arguments.action) {
    case WindowArguments::Action::Help:
        ShowMessageBox(nullptr, kWindowUsage, kApplicationTitle);
        return 0;
    case WindowArguments::Action::Version:
        ShowMessageBox(nullptr, std::string("kartiva ") + KARTIVA_VERSION, kApplicationTitle);
        return 0;
    case WindowArguments::Action::Usage:
        ShowErrorBox(nullptr, "kartiva: " + arguments.problem + "\n" + kWindowUsage, kApplicationTitle);
        return kExitUsage;
    case WindowArguments::Action::Run:
        break;
    }

    try {
        INITCOMMONCONTROLSEX controls {sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_UPDOWN_CLASS | ICC_WIN95_CLASSES};
        InitCommonControlsEx(&controls);
        // The open dialog's folder view needs COM on this thread.
        const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        LoadDecimalSeparatorFromLocale();
        MainWindow window;
        // The saved options, with what the command line says over them for this run; the options
        // dialog saves what it is left with.
        window.SetOptions(WithArguments(LoadSavedOptions(), arguments));
        window.SaveOptions = SaveOptions;
        window.Create(SW_SHOWDEFAULT);
        if (arguments.file)
            window.OpenRdcAtStart(FullPath(*arguments.file));
        const int code = window.Run();
        if (SUCCEEDED(com))
            CoUninitialize();
        return code;
    } catch (const std::exception& e) {
        ShowErrorBox(nullptr, e.what(), kApplicationTitle);
        return 1;
    }
}
