// The factory's state on Windows: it holds one start-up of the Winsock
// library for as long as it lives, so sockets work while any Comms exists and
// the library is released with the last one.
#include "session.h"

#include <veracomms/veracomms.h>

#include <atomic>
#include <winsock2.h>

namespace Kestrum {

namespace {

std::atomic<int> socketLayerUsers { 0 };

} // namespace

struct Comms::State {
    State()
    {
        WSADATA data {};
        started = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
        if (started && socketLayerUsers.fetch_add(1) == 0)
            socketsReady = true;
    }
    ~State()
    {
        if (!started)
            return;
        if (socketLayerUsers.fetch_sub(1) == 1)
            socketsReady = false;
        ::WSACleanup();
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    bool started = false;
};

Comms::Comms()
    : state(std::make_unique<State>())
{
}

Comms::~Comms() = default;
Comms::Comms(Comms&& other) noexcept = default;
Comms& Comms::operator=(Comms&& other) noexcept = default;

} // namespace Kestrum
