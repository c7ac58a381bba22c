// Waiting on a descriptor with a deadline, shared by the POSIX transports.
#pragma once

#include "deadline.h"

namespace Kestrum {

// Waits until fd reports one of events or the deadline passes. Returns the
// reported events (which may be POLLERR, POLLHUP or POLLNVAL), 0 on timeout,
// -1 when poll itself fails.
int waitFor(int fd, short events, Deadline deadline);

} // namespace Kestrum
