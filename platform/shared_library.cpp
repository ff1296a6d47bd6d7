#include "platform/shared_library.h"

#include "platform/errors.h"

#include <utility>

#include <dlfcn.h>

namespace kartiva {

SharedLibrary::SharedLibrary(std::string soname, std::string package)
    : m_soname(std::move(soname)), m_package(std::move(package))
{
    // Its own symbols stay its own (RTLD_LOCAL), and all are bound now (RTLD_NOW), so that a
    // library that cannot work fails here, with a message, and not later in some call.
    m_handle = ::dlopen(m_soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle)
        throw CommandError("No se puede cargar la biblioteca " + m_soname + " (la instala el paquete " + m_package +
                           ")");
}

std::optional<SharedLibrary> SharedLibrary::FirstLoaded(const std::vector<std::string>& fileNames, std::string package)
{
    for (const std::string& name : fileNames)
        if (void* const handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL))
            return SharedLibrary(name, std::move(package), handle);
    return std::nullopt;
}

void* SharedLibrary::Symbol(const char* name) const
{
    void* const symbol = ::dlsym(m_handle, name);
    if (!symbol)
        throw CommandError("La biblioteca " + m_soname + " no tiene la función " + name + " (la instala el paquete " +
                           m_package + ")");
    return symbol;
}

} // namespace kartiva
