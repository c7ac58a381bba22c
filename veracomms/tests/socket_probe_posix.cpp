/*
 * Implements the two probes with POSIX sockets: a loopback port that is bound but never listened
 * on, and a query of the no-delay option.
 */
#include "socket_probe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace Kestrum {

RefusingPort::RefusingPort()
{
    holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The zeroed address asks for port 0, so bind picks a free port, and getsockname then writes
    // the chosen number back into address.
    if (holder < 0 || ::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("bind");
    number = ntohs(address.sin_port);
}

RefusingPort::~RefusingPort()
{
    ::close(holder);
}

bool noDelaySet(int descriptor)
{
    int noDelay = 0;
    socklen_t length = sizeof noDelay;
    return ::getsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &noDelay, &length) == 0 && noDelay != 0;
}

} // namespace Kestrum
