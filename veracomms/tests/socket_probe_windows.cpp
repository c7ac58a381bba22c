/*
 * Implements the same two probes with Winsock, where each RefusingPort also pairs a start-up of
 * its own with a clean-up.
 */
#include "socket_probe.h"

#include <stdexcept>
#include <winsock2.h>

namespace Kestrum {

// The probe holds its own start-up of the socket layer while its socket lives.
RefusingPort::RefusingPort()
{
    WSADATA data {};
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0)
        throw std::runtime_error("WSAStartup");
    const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    // Binding to port 0 lets the system choose a free port, which getsockname then writes into
    // address.
    if (socket == INVALID_SOCKET || ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("bind");
    holder = static_cast<int>(socket);
    number = ntohs(address.sin_port);
}

// The socket is closed first, since closesocket needs a Winsock that is still started.
RefusingPort::~RefusingPort()
{
    ::closesocket(static_cast<SOCKET>(holder));
    ::WSACleanup();
}

bool noDelaySet(int descriptor)
{
    BOOL noDelay = FALSE;
    int length = sizeof noDelay;
    // Winsock takes the option buffer as char*, hence the cast.
    return ::getsockopt(static_cast<SOCKET>(descriptor), IPPROTO_TCP, TCP_NODELAY,
               reinterpret_cast<char*>(&noDelay), &length)
        == 0
        && noDelay != FALSE;
}

} // namespace Kestrum
