#include "stop_request.h"

#include <csignal>
#include <pthread.h>

namespace printersim {
namespace {

// Blocked before anything else starts, every thread the simulator starts
// inherits the mask, and a stop waits as pending until sigwait collects it.
sigset_t stopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

} // namespace

void holdStopRequests()
{
    const sigset_t stops = stopSignals();
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
}

void waitForStopRequest()
{
    const sigset_t stops = stopSignals();
    int received = 0;
    sigwait(&stops, &received);
}

} // namespace printersim
