#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kartiva {

// A system library loaded while the program runs, the first time a feature needs it, instead of
// when the program starts: a library linked in the usual way is loaded (with the libraries it
// needs in turn) by every run, also by the many that never call it. The library stays loaded
// until the program ends.
class SharedLibrary {
public:
    // Loads the library of the file name `soname` (such as "libfreetype.so.6"). Raises
    // CommandError naming it and `package`, the Debian package that installs it, when the
    // system cannot load it.
    SharedLibrary(std::string soname, std::string package);

    // The first library of `fileNames` that the system loads, tried in their order; nothing
    // when it loads none of them, for a library that a feature uses only where it is installed.
    static std::optional<SharedLibrary> FirstLoaded(const std::vector<std::string>& fileNames, std::string package);

    // The function `name` of the library, as a pointer of type Function (written as
    // decltype(&name) with the library's header, so that the type is the header's own). Raises
    // CommandError naming the function, the library and its package when the library lacks it.
    template <typename Function>
    Function Get(const char* name) const
    {
        return reinterpret_cast<Function>(Symbol(name));
    }

private:
    SharedLibrary(std::string soname, std::string package, void* handle)
        : m_soname(std::move(soname)), m_package(std::move(package)), m_handle(handle)
    {
    }
    void* Symbol(const char* name) const;

    std::string m_soname;
    std::string m_package;
    void* m_handle = nullptr;
};

} // namespace kartiva
