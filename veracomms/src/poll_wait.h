// Waiting on a descriptor with a deadline, shared by the POSIX transports.
#pragma once

#include <chrono>

namespace Kestrum {

using Deadline = std::chrono::steady_clock::time_point;

inline Deadline deadlineAfter(unsigned milliseconds)
{
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
}

// Milliseconds left until the deadline, rounded up, 0 once it has passed.
int millisecondsLeft(Deadline deadline);

// Waits until fd reports one of events or the deadline passes. Returns the
// reported events (which may be POLLERR, POLLHUP or POLLNVAL), 0 on timeout,
// -1 when poll itself fails.
int waitFor(int fd, short events, Deadline deadline);

} // namespace Kestrum
