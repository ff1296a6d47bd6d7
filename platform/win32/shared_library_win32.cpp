#include "platform/shared_library.h"

#include "platform/errors.h"
#include "platform/win32/wide_text.h"

#include <utility>

#include <windows.h>

namespace kartiva {

namespace {

// Looks for the DLL where Windows looks for a program's DLLs (beside the program, the system
// folders, the folders of PATH), with no error box when it or a DLL it needs is missing.
HMODULE Load(const std::string& fileName)
{
    DWORD oldMode = 0;
    ::SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &oldMode);
    const HMODULE module = ::LoadLibraryW(win32::Wide(fileName).c_str());
    ::SetThreadErrorMode(oldMode, nullptr);
    return module;
}

} // namespace

SharedLibrary::SharedLibrary(std::string soname, std::string package)
    : m_soname(std::move(soname)), m_package(std::move(package))
{
    m_handle = Load(m_soname);
    if (!m_handle)
        throw CommandError("No se puede cargar la biblioteca " + m_soname + " (la instala el paquete " + m_package +
                           ")");
}

std::optional<SharedLibrary> SharedLibrary::FirstLoaded(const std::vector<std::string>& fileNames, std::string package)
{
    for (const std::string& name : fileNames)
        if (const HMODULE handle = Load(name))
            return SharedLibrary(name, std::move(package), handle);
    return std::nullopt;
}

void* SharedLibrary::Symbol(const char* name) const
{
    void* const symbol = reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(m_handle), name));
    if (!symbol)
        throw CommandError("La biblioteca " + m_soname + " no tiene la función " + name + " (la instala el paquete " +
                           m_package + ")");
    return symbol;
}

} // namespace kartiva
