// Waiting on a Winsock socket with a deadline. The descriptor is the SOCKET
// value; Windows keeps socket handles within 32 bits so they round-trip
// through int.
#include "poll_wait.h"

#include <limits>
#include <winsock2.h>

namespace Kestrum {

int millisecondsLeft(Deadline deadline)
{
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero())
        return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(ms);
}

int waitFor(int fd, short events, Deadline deadline)
{
    WSAPOLLFD entry {};
    entry.fd = static_cast<SOCKET>(fd);
    entry.events = events;
    const int ready = ::WSAPoll(&entry, 1, millisecondsLeft(deadline));
    if (ready > 0)
        return entry.revents;
    return ready == 0 ? 0 : -1;
}

} // namespace Kestrum
