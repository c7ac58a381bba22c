// The printersim program ends within a second of SIGTERM whenever the signal
// arrives: while it starts, just as it announces itself, or once it serves.
// Tests and scripts stop it that way and wait for it; a stop that is lost
// leaves them hanging.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Child {
    pid_t pid = -1;
    int output = -1; // read end of its standard output
};

Child startSimulator()
{
    const char* program = std::getenv("PRINTERSIM");
    int pipeEnds[2];
    if (!program || ::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    char* argv[]
        = { const_cast<char*>(program), const_cast<char*>("--port"), const_cast<char*>("0"), nullptr };
    Child child;
    if (posix_spawn(&child.pid, program, &actions, nullptr, argv, environ) != 0)
        child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    child.output = pipeEnds[0];
    return child;
}

// Reads the announcement up to its last line ("Cards: ...").
bool waitUntilReady(const Child& child)
{
    std::string seen;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (seen.find("Cards:") == std::string::npos || seen.back() != '\n') {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd p { child.output, POLLIN, 0 };
        if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0)
            return false;
        char buffer[256];
        const ssize_t n = ::read(child.output, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        seen.append(buffer, std::size_t(n));
    }
    return true;
}

// How the child ended, or false when it still ran at the deadline (it is then killed).
bool exitsWithin(pid_t pid, std::chrono::milliseconds limit, int& status)
{
    const auto deadline = Clock::now() + limit;
    for (;;) {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return true;
        if (Clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

enum class Moment { AtOnce, AfterRandomDelay, JustAfterReady };

const char* nameOf(Moment moment)
{
    switch (moment) {
    case Moment::AtOnce:
        return "at once";
    case Moment::AfterRandomDelay:
        return "after a random delay";
    case Moment::JustAfterReady:
        return "just after it announced itself";
    }
    return "";
}

TEST(SimulatorProgramStop, EndsWithinASecondOfSigtermWhenever)
{
    ASSERT_NE(std::getenv("PRINTERSIM"), nullptr) << "PRINTERSIM names the program under test";
    std::mt19937 random(20261216);
    std::uniform_int_distribution<int> delayUs(0, 30000);
    std::uniform_int_distribution<int> readyDelayUs(0, 2000);
    constexpr int Runs = 300;
    for (int run = 0; run < Runs; ++run) {
        const Moment moment = Moment(run % 3);
        const Child child = startSimulator();
        ASSERT_GT(child.pid, 0) << "run " << run;
        if (moment == Moment::AfterRandomDelay)
            std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        if (moment == Moment::JustAfterReady) {
            ASSERT_TRUE(waitUntilReady(child)) << "run " << run;
            std::this_thread::sleep_for(std::chrono::microseconds(readyDelayUs(random)));
        }
        ::kill(child.pid, SIGTERM);
        int status = 0;
        const bool ended = exitsWithin(child.pid, std::chrono::seconds(1), status);
        ::close(child.output);
        ASSERT_TRUE(ended) << "run " << run << ": SIGTERM sent " << nameOf(moment) << " was lost";
        // A signal that lands before main runs still ends it, by the default action.
        const bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        const bool byDefaultAction = WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
        EXPECT_TRUE(clean || byDefaultAction) << "run " << run << " status " << status;
    }
}

} // namespace
