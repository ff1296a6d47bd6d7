/*
 * Checks three things. A missing library or function is reported through CommandError, naming it
 * and the package that installs it. Get hands back a function called through the pointer type
 * given. FirstLoaded takes the first name in its list that loads, or gives an empty result when
 * none does.
 */
#include "platform/shared_library.h"

#include "platform/errors.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

namespace kartiva {
namespace {

// What a person reads when a library or one of its functions is missing: its name and the
// package to install.
std::string FailureOf(const char* soname, const char* function)
{
    try {
        SharedLibrary library(soname, "libkartiva-example1");
        // A library that loads but lacks the function fails here, so the message names the
        // function instead of the library.
        library.Get<void (*)()>(function);
    } catch (const CommandError& e) {
        return e.what();
    }
    return "no failure";
}

TEST(SharedLibraryTest, MissingLibraryOrFunctionNamesItAndItsPackage)
{
    EXPECT_EQ(FailureOf("libkartiva-example.so.1", "f"),
              "No se puede cargar la biblioteca libkartiva-example.so.1 (la instala el paquete libkartiva-example1)");
    // libm.so.6 loads, so this failure comes from Get and still names the package given to the
    // constructor.
    EXPECT_EQ(FailureOf("libm.so.6", "kartiva_no_such_function"),
              "La biblioteca libm.so.6 no tiene la función kartiva_no_such_function (la instala el paquete "
              "libkartiva-example1)");
}

TEST(SharedLibraryTest, FunctionIsCalledWithItsHeadersType)
{
    const SharedLibrary libm("libm.so.6", "libc6");
    const auto hypot = libm.Get<double (*)(double, double)>("hypot");
    EXPECT_EQ(hypot(3.0, 4.0), 5.0);
}

TEST(SharedLibraryTest, FirstLoadedTakesTheFirstFileThatLoadsOrNothing)
{
    // The first name does not load and is passed over without an error.
    const auto libm = SharedLibrary::FirstLoaded({"libkartiva-example.so.1", "libm.so.6"}, "libc6");
    ASSERT_TRUE(libm);
    EXPECT_EQ(libm->Get<double (*)(double, double)>("hypot")(3.0, 4.0), 5.0);
    // When no name loads, the result tests false instead of throwing.
    EXPECT_FALSE(SharedLibrary::FirstLoaded({"libkartiva-example.so.1", "libkartiva-example.so.2"}, "libc6"));
}

} // namespace
} // namespace kartiva
