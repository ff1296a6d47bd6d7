#pragma once

// A fresh folder per test for the file tests of the platform layer, and a way to run an open in
// a child process under other limits or another user.

#include "platform/errors.h"
#include "support/outcome.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace kartiva::testing_support {

// A gtest fixture around TempDir for the platform's file tests.
class TempFolder : public ::testing::Test {
protected:
    std::string PathOf(std::string_view name) const { return m_dir.Path(name); }
    std::string Write(std::string_view name, std::string_view bytes) const { return m_dir.Write(name, bytes); }

    test::TempDir m_dir;
    const std::filesystem::path& m_folder = m_dir.Root();
};

// Runs `setup` and then `open` in a child process and returns the IoError code that `open`
// raised: 0 when it succeeded, -1 when something else went wrong.
inline int IoCodeInChild(const std::function<bool()>& setup, const std::function<void()>& open)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!setup())
            ::_exit(254);
        try {
            open();
            ::_exit(0);
        } catch (const IoError& e) {
            ::_exit(e.code() & 0xFF);
        } catch (...) {
            ::_exit(255);
        }
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    const int code = WEXITSTATUS(status);
    return code >= 254 ? -1 : code;
}

using test::BecomeNobody;

} // namespace kartiva::testing_support
