#pragma once

#include "platform/errors.h"
#include "support/temp_dir.h"

#include <fstream>
#include <functional>
#include <string>

#ifndef _WIN32
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace kartiva::test {

// The message of the KartivaError that `action` raises, or "(no error)".
inline std::string ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const KartivaError& e) {
        return e.what();
    }
    return "(no error)";
}

// The same, after the file and line it names, as the CLI shows them: "PATH:LINE: TEXT",
// "PATH: TEXT", or "TEXT" when it names no file. A test of a message checks both parts.
inline std::string LocatedErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const KartivaError& e) {
        const std::string location = e.Location();
        return location.empty() ? std::string(e.what()) : location + ": " + e.what();
    }
    return "(no error)";
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(FsPath(path), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// Windows has no fork(): tests that need a child of their own are POSIX tests.
#ifndef _WIN32

// Runs `body` in a child process, so that it may change limits or rights of its own, and returns
// the text it gives back (with a note when the child was ended by a signal).
inline std::string InChild(const std::function<std::string()>& body)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return "pipe failed";
    const pid_t pid = ::fork();
    if (pid < 0)
        return "fork failed";
    if (pid == 0) {
        ::close(pipeFds[0]);
        std::string out;
        try {
            out = body();
        } catch (const std::exception& e) {
            out = std::string("unexpected exception: ") + e.what();
        }
        const char* p = out.data();
        std::size_t left = out.size();
        while (left > 0) {
            const ssize_t n = ::write(pipeFds[1], p, left);
            if (n <= 0)
                break;
            p += n;
            left -= std::size_t(n);
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, std::size_t(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status))
        return out + " (child ended by signal " + std::to_string(WTERMSIG(status)) + ")";
    return out;
}

// Runs `body` in a child process that is meant to end part-way (killed by a signal, say) and
// returns how it ended, as waitpid reports it.
inline int StatusOfChild(const std::function<void()>& body)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        try {
            body();
        } catch (...) {
            ::_exit(255);
        }
        ::_exit(0);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return -1;
    return status;
}

// Drops root rights in a child so that file permissions apply to it: the child becomes the
// unprivileged user "nobody". An ordinary user stays as it is.
inline bool BecomeNobody()
{
    if (::geteuid() != 0)
        return true;
    return ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0;
}

#endif

} // namespace kartiva::test
