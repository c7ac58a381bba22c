/*
 * Polls one descriptor, recomputing the time left on each pass so that a signal interrupting the
 * wait does not extend the deadline.
 */
#include "poll_wait.h"

#include <cerrno>
#include <limits>
#include <poll.h>

namespace Kestrum {

int waitFor(int fd, short events, Deadline deadline)
{
    for (;;) {
        pollfd entry { fd, events, 0 };
        const int ready = ::poll(&entry, 1, millisecondsLeft(deadline));
        if (ready > 0)
            return entry.revents;
        if (ready == 0)
            return 0;
        if (errno != EINTR)
            return -1;
    }
}

} // namespace Kestrum
