// The factory's state on POSIX systems: there is no socket layer to start or
// release, so the flag only records that a Comms exists.
#include "session.h"

#include <veracomms/veracomms.h>

namespace Kestrum {

struct Comms::State { };

Comms::Comms()
    : state(std::make_unique<State>())
{
    socketsReady = true;
}

Comms::~Comms() = default;
Comms::Comms(Comms&& other) noexcept = default;
Comms& Comms::operator=(Comms&& other) noexcept = default;

} // namespace Kestrum
