#pragma once

// A fresh folder per test for the file tests of the platform layer, and a way to run an open in
// a child process under other limits or another user.

#include "platform/errors.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace kartiva::testing_support {

class TempFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kartiva-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    std::string PathOf(std::string_view name) const { return (m_folder / name).string(); }

    std::string Write(std::string_view name, std::string_view bytes) const
    {
        const std::string path = PathOf(name);
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        EXPECT_TRUE(out.good()) << path;
        return path;
    }

    std::filesystem::path m_folder;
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

// Drops root rights in a child so that file permissions apply to it.
inline bool BecomeNobody()
{
    if (::geteuid() != 0)
        return true;
    return ::setgid(65534) == 0 && ::setuid(65534) == 0;
}

} // namespace kartiva::testing_support
