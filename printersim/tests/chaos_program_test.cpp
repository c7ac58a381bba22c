// The printersim program's --chaos: a SEED[:RATE] it cannot read is refused
// before it serves, with the reason, and a running chaos printer prints each
// fault with the request it hit, the one the seed draws for that request.
#include "chaos.h"
#include "envelope.h"
#include "fault_injector.h"
#include "fd_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; start() hands the environment on to the child with
// it.
extern char** environ;

namespace printersim::test {
namespace {

using Clock = std::chrono::steady_clock;

// A pid of -1 means that nothing was started, so tests check it before they use the rest. The
// descriptors stay open until exitStatus closes them.
struct Child {
    pid_t pid = -1;
    int output = -1; // read end of its standard output
    int errors = -1; // ... and of its standard error
};

// Runs the program that the PRINTERSIM variable names, with both its output streams on pipes. The
// value is used as a path, since posix_spawn does not search PATH.
Child start(const std::vector<std::string>& arguments)
{
    const char* program = std::getenv("PRINTERSIM");
    int out[2];
    int err[2];
    if (!program || ::pipe2(out, O_CLOEXEC) != 0)
        return {};
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return {};
    }
    // The pipes are close-on-exec, but the copies made by dup2 are not, so the child keeps just
    // its standard output and error and no stray pipe end.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    // The array borrows the characters of `arguments`, which outlive the spawn call. The casts are
    // there because posix_spawn takes pointers to non-const char.
    std::vector<char*> argv { const_cast<char*>(program) };
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    Child child;
    // After a failed spawn the pid is unspecified, so it is set back to the value that means not
    // started.
    if (posix_spawn(&child.pid, program, &actions, nullptr, argv.data(), environ) != 0)
        child.pid = -1;
    // The parent's write ends are closed as well: with one still open, a read to the end of the
    // output would never see the end.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    child.output = out[0];
    child.errors = err[0];
    return child;
}

// What the descriptor gives until `until` appears in it, it ends, or 10 s pass.
std::string readUntil(int descriptor, std::string seen, const std::string& until)
{
    // One deadline covers the whole wait, so output that trickles in cannot stretch it; each poll
    // gets only the time that is left.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // An empty `until` reads to the end of the stream. Text handed in as `seen` counts too, so a
    // marker that came with an earlier read is found without waiting.
    while (until.empty() || seen.find(until) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd p { descriptor, POLLIN, 0 };
        if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0)
            break;
        char buffer[512];
        const ssize_t n = ::read(descriptor, buffer, sizeof buffer);
        if (n <= 0)
            break;
        seen.append(buffer, std::size_t(n));
    }
    return seen;
}

// The exit status, or -1 when the program had to be killed after 10 s.
int exitStatus(const Child& child)
{
    // Nothing is read from the pipes here and they are closed at the end, so a test collects the
    // output it wants first.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (::waitpid(child.pid, &status, WNOHANG) != child.pid) {
        if (Clock::now() >= deadline) {
            ::kill(child.pid, SIGKILL);
            ::waitpid(child.pid, &status, 0);
            return -1;
        }
        // Only a pause of at most 5 ms between two looks at the child.
        pollfd p { child.errors, POLLIN, 0 };
        ::poll(&p, 1, 5);
    }
    ::close(child.output);
    ::close(child.errors);
    // A child that a signal ended has no exit status and gives -1 too.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct RefusalCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* reason; // part of the message on standard error
};

class RefusedOption : public ::testing::TestWithParam<RefusalCase> { };

TEST_P(RefusedOption, EndsWithUsageStatusAndTheReason)
{
    ASSERT_NE(std::getenv("PRINTERSIM"), nullptr) << "PRINTERSIM names the program under test";
    std::vector<std::string> arguments { "--port", "0" };
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    const Child child = start(arguments);
    ASSERT_GT(child.pid, 0);
    // Reading to the end also waits for the program to close the stream. One that went on serving
    // would run into the 10 s limit, then be killed by exitStatus and give -1 instead of 2.
    const std::string errors = readUntil(child.errors, {}, {});
    const std::string output = readUntil(child.output, {}, {});
    EXPECT_EQ(exitStatus(child), 2);
    EXPECT_NE(errors.find(GetParam().reason), std::string::npos) << errors;
    EXPECT_EQ(output.find("TCP:"), std::string::npos) << "nothing is served: " << output;
}

// The name becomes the end of the test's name, so it holds letters only. The arguments follow
// "--port 0", which leaves --chaos as the last word in the Missing case.
INSTANTIATE_TEST_SUITE_P(Options, RefusedOption,
    ::testing::Values(
        RefusalCase { "Word", { "--chaos", "seven" }, "the seed \"seven\" is not a whole number" },
        RefusalCase {
            "RateAboveOne", { "--chaos", "7:1.5" }, "the rate \"1.5\" is not a number from 0 to 1" },
        RefusalCase { "NoSeed", { "--chaos", ":0.3" }, "a seed is needed" },
        RefusalCase { "Missing", { "--chaos" }, "--chaos needs a value" },
        RefusalCase { "Delay", { "--late-reply-delay", "soon" }, "--late-reply-delay takes milliseconds" }),
    [](const auto& info) { return std::string(info.param.name); });

std::uint16_t announcedPort(const std::string& output)
{
    const auto at = output.find("TCP: ");
    const auto colon = output.find(':', at + 5);
    const auto end = output.find('\n', colon);
    if (at == std::string::npos || colon == std::string::npos || end == std::string::npos)
        return 0;
    return static_cast<std::uint16_t>(std::stoi(output.substr(colon + 1, end - colon - 1)));
}

TEST(ChaosProgram, PrintsEachFaultWithTheRequestItHit)
{
    ASSERT_NE(std::getenv("PRINTERSIM"), nullptr) << "PRINTERSIM names the program under test";
    // Rate 1: the first request draws a fault for certain.
    const Child child = start({ "--port", "0", "--chaos", "7:1", "--late-reply-delay", "10" });
    ASSERT_GT(child.pid, 0);
    // announcedPort reads the TCP line out of this same text, so that line must have come by the
    // time the wait is over.
    std::string output = readUntil(child.output, {}, "Chaos:");
    output = readUntil(child.output, output, "\n");
    EXPECT_NE(output.find("Chaos: seed 7, rate 1"), std::string::npos) << output;
    const std::uint16_t port = announcedPort(output);
    ASSERT_NE(port, 0) << output;

    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in peer {};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &peer.sin_addr);
    ASSERT_EQ(::connect(socket, reinterpret_cast<sockaddr*>(&peer), sizeof peer), 0);
    {
        // The inner block ends the session before the socket under it is closed.
        FdSession session(socket, -1, true);
        // A get request, hence the "(get)" in the expected line. The reply is not read, since the
        // fault may spoil it; only the printed line counts.
        Kestrum::Command request;
        request.root().append_child("get").append_child("param").append_attribute("id") = "id-model-name";
        ASSERT_TRUE(Kestrum::send(session, request));

        // A fresh generator with the program's seed and rate gives as its first draw the fault for
        // request 1. The argument is false because this request carries no payload.
        const std::string expected
            = std::string("Fault: request 1 (get): ") + faultName(Chaos({ 7, 1.0 }).draw(false)) + "\n";
        // The text read so far is passed along, so a fault line that arrived early is not missed.
        output = readUntil(child.output, output, expected);
        EXPECT_NE(output.find(expected), std::string::npos) << output;
    }
    ::close(socket);
    ::kill(child.pid, SIGTERM);
    // SIGTERM has to end the program in an orderly way: had the signal itself killed it, this
    // would be -1.
    EXPECT_EQ(exitStatus(child), 0);
}

} // namespace
} // namespace printersim::test
