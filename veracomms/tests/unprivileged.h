// Running part of a test as a user without privileges. Root opens any device
// node and ignores a terminal's exclusive mode, so checks of permission and
// of busy devices would pass for the wrong reason; as root the work runs in a
// child process that has dropped to "nobody".
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include <grp.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Kestrum {

constexpr uid_t NobodyId = 65534;

// In a child process: gives up root, if held, for "nobody". The process stays
// dumpable, so that others of the same user may look at its /proc entries.
inline bool dropToNobody()
{
    if (::geteuid() != 0)
        return true;
    return ::setgroups(0, nullptr) == 0 && ::setgid(NobodyId) == 0 && ::setuid(NobodyId) == 0
        && ::prctl(PR_SET_DUMPABLE, 1) == 0;
}

// Runs work as the test user, or as "nobody" in a child when that user is
// root, and returns the text it produced.
inline std::string runUnprivileged(const std::function<std::string()>& work)
{
    if (::geteuid() != 0)
        return work();
    int ends[2];
    if (::pipe(ends) != 0)
        throw std::runtime_error("pipe");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        if (!dropToNobody())
            ::_exit(2);
        const std::string text = work();
        const bool written = ::write(ends[1], text.data(), text.size()) == ssize_t(text.size());
        ::_exit(written ? 0 : 3);
    }
    ::close(ends[1]);
    std::string text;
    char buffer[512];
    for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, std::size_t(got));
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the unprivileged part of the test failed");
    return text;
}

} // namespace Kestrum
