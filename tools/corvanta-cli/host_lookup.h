// Host names for --ip: the library connects to dotted IPv4 addresses only.
#pragma once

#include <string>

// The dotted address of a host name; an address stays as it is. Throws
// ExchangeFailure naming the host when it cannot be found. On Windows the
// socket layer must be started (a Kestrum::Comms exists).
std::string resolvedAddress(const std::string& host);
