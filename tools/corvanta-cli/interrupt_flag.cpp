#include "interrupt_flag.h"

#include "exit_status.h"
#include "output.h"

#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace {

std::atomic<bool> interrupted { false };
std::atomic<bool> lineOpen { false };

// What the handler writes, made before it may run: a handler may only write
// bytes already there. Two buffers, so that a change of sentence never
// alters the one the handler may be reading.
struct Farewell {
    std::string complaint; // "corvanta-cli: ...\n"
    std::string document; // the --json error document, or empty
};
Farewell farewells[2];
std::atomic<int> current { -1 };

void writeAll(int descriptor, const std::string& bytes)
{
    std::size_t written = 0;
    while (written < bytes.size()) {
        const auto count = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (count <= 0)
            return;
        written += std::size_t(count);
    }
}

void endNow()
{
    if (lineOpen)
        writeAll(2, "\n");
    const int chosen = current;
    if (chosen >= 0) {
        writeAll(2, farewells[chosen].complaint);
        writeAll(1, farewells[chosen].document);
    }
    std::_Exit(ExitInterrupted);
}

void onInterrupt(int)
{
    if (current >= 0 || interrupted.exchange(true))
        endNow();
}

void handleSignals()
{
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
}

} // namespace

std::atomic<bool>& interruptFlag()
{
    return interrupted;
}

std::atomic<bool>& progressLineOpen()
{
    return lineOpen;
}

void stopOnInterrupt()
{
    current = -1;
    handleSignals();
}

void endOnInterrupt(const std::string& sentence, bool json)
{
    const int next = current == 0 ? 1 : 0;
    farewells[next].complaint = "corvanta-cli: " + printable(sentence) + "\n";
    farewells[next].document = json ? interruptedDocument(sentence) : std::string();
    current = next;
    handleSignals();
}
