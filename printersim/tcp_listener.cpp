#include "tcp_listener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace printersim {

TcpListener::~TcpListener()
{
    close();
}

bool TcpListener::open(const std::string& address, std::uint16_t port, std::string* error)
{
    auto fail = [&](const std::string& what) {
        if (error)
            *error = what + ": " + std::strerror(errno);
        close();
        return false;
    };
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1) {
        if (error)
            *error = "not an IPv4 address: " + address;
        return false;
    }
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return fail("cannot create a socket");
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
        return fail("cannot bind " + address + ":" + std::to_string(port));
    if (::listen(fd, 16) != 0)
        return fail("cannot listen on " + address + ":" + std::to_string(port));
    socklen_t length = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    boundPort = ntohs(local.sin_port);
    return true;
}

void TcpListener::acceptLoop(int wakeFd, const std::function<void(int socket)>& onAccepted)
{
    for (;;) {
        pollfd fds[2] = { { fd, POLLIN, 0 }, { wakeFd, POLLIN, 0 } };
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents & POLLIN)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        const int socket = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
            continue;
        // Replies go out in a few writes; do not let them wait for acknowledgements.
        const int yes = 1;
        ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        onAccepted(socket);
    }
}

void TcpListener::close()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace printersim
