// Waiting on a Winsock socket with a deadline. The descriptor is the SOCKET
// value; Windows keeps socket handles within 32 bits so they round-trip
// through int.
#include "poll_wait.h"

#include <limits>
#include <winsock2.h>

namespace Kestrum {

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
