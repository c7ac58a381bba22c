#include "interrupt_flag.h"

#include <csignal>

namespace {

std::atomic<bool> interrupted { false };

void onInterrupt(int signalNumber)
{
    interrupted = true;
    std::signal(signalNumber, SIG_DFL);
}

} // namespace

std::atomic<bool>& interruptFlag()
{
    return interrupted;
}

void stopOnInterrupt()
{
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
}
