#include "platform/coordinate_system.h"

#include "platform/library_files.h"
#include "platform/shared_library.h"

#include <proj.h>

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace kartiva {

namespace {

// PROJ is loaded the first time a coordinate system is made, not at every start: with the
// libraries it loads in turn (SQLite, libcurl, libtiff and theirs, some forty), linking it took
// more time of the command-line tool's start-up than everything else the tool does before its
// command. Each function is taken with the type its header gives it.
static_assert(PROJ_VERSION_MAJOR == 9, "the library file names are those of PROJ 9");

#define KARTIVA_FUNCTION(library, name) decltype(&::name) name = library.Get<decltype(&::name)>(#name)

struct ProjLibrary {
    explicit ProjLibrary(SharedLibrary library) : proj(std::move(library)) {}

    SharedLibrary proj;

    KARTIVA_FUNCTION(proj, proj_context_create);
    KARTIVA_FUNCTION(proj, proj_context_destroy);
    KARTIVA_FUNCTION(proj, proj_log_level);
    KARTIVA_FUNCTION(proj, proj_create);
    KARTIVA_FUNCTION(proj, proj_destroy);
    KARTIVA_FUNCTION(proj, proj_is_crs);
    KARTIVA_FUNCTION(proj, proj_identify);
    KARTIVA_FUNCTION(proj, proj_list_get_count);
    KARTIVA_FUNCTION(proj, proj_list_get);
    KARTIVA_FUNCTION(proj, proj_list_destroy);
    KARTIVA_FUNCTION(proj, proj_int_list_destroy);
    KARTIVA_FUNCTION(proj, proj_as_wkt);
    KARTIVA_FUNCTION(proj, proj_crs_get_coordinate_system);
    KARTIVA_FUNCTION(proj, proj_cs_get_axis_info);
};

#undef KARTIVA_FUNCTION

// Null where PROJ is optional and not installed. A failure raises its error and leaves the next
// caller to try again.
const ProjLibrary* Proj()
{
    static const std::unique_ptr<const ProjLibrary> library = []() -> std::unique_ptr<const ProjLibrary> {
        if (!kProjOptional)
            return std::make_unique<const ProjLibrary>(SharedLibrary(kProjLibraryFiles.front(), kProjPackage));
        std::optional<SharedLibrary> found = SharedLibrary::FirstLoaded(kProjLibraryFiles, kProjPackage);
        return found ? std::make_unique<const ProjLibrary>(std::move(*found)) : nullptr;
    }();
    return library.get();
}

} // namespace

std::optional<CoordinateSystem> CoordinateSystemOf(const std::string& definition)
{
    const ProjLibrary* const library = Proj();
    if (!library)
        return std::nullopt;
    const ProjLibrary& p = *library;
    // A context serves one thread at a time; one per call keeps the function free to call from
    // any thread.
    const std::unique_ptr<PJ_CONTEXT, decltype(p.proj_context_destroy)> ctx(p.proj_context_create(),
                                                                              p.proj_context_destroy);
    if (!ctx)
        return std::nullopt;
    // An unknown definition is an answer here, not something to print.
    p.proj_log_level(ctx.get(), PJ_LOG_NONE);
    const auto destroy = [&](PJ* object) { p.proj_destroy(object); };
    using Object = std::unique_ptr<PJ, decltype(destroy)>;

    Object crs(p.proj_create(ctx.get(), definition.c_str()), destroy);
    if (!crs || !p.proj_is_crs(crs.get()))
        return std::nullopt;

    // A system given by its parameters takes the registry's entry that is the same system
    // (confidence 70 or more: equivalent, whether or not the names match), so that GIS programs
    // show its name and code.
    int* confidence = nullptr;
    if (definition.compare(0, 5, "EPSG:") == 0) {
        // Already the registry's entry.
    } else if (PJ_OBJ_LIST* matches = p.proj_identify(ctx.get(), crs.get(), "EPSG", nullptr, &confidence)) {
        if (p.proj_list_get_count(matches) > 0 && confidence[0] >= 70)
            crs.reset(p.proj_list_get(ctx.get(), matches, 0));
        p.proj_list_destroy(matches);
        p.proj_int_list_destroy(confidence);
    }
    if (!crs)
        return std::nullopt;

    const char* const options[] = {"MULTILINE=NO", nullptr};
    const char* wkt = p.proj_as_wkt(ctx.get(), crs.get(), PJ_WKT1_GDAL, options);
    if (!wkt)
        return std::nullopt;
    CoordinateSystem result {wkt, "1,2"};
    const Object cs(p.proj_crs_get_coordinate_system(ctx.get(), crs.get()), destroy);
    const char* direction = nullptr;
    if (cs && p.proj_cs_get_axis_info(ctx.get(), cs.get(), 0, nullptr, nullptr, &direction, nullptr, nullptr,
                                       nullptr, nullptr) &&
        direction && std::string(direction) == "north")
        result.axisMapping = "2,1";
    return result;
}

} // namespace kartiva
