/*
 * Keeps one listening socket and hands accepted connections to a callback, which runs on the
 * loop's thread and so delays the next accept until it returns.
 */
#include "tcp_listener.h"

#include "descriptor_io.h"

namespace printersim {

TcpListener::~TcpListener()
{
    close();
}

bool TcpListener::open(const std::string& address, std::uint16_t port, std::string* error)
{
    // Drops an earlier listener, whose descriptor the assignment below would otherwise lose.
    close();
    std::string reason;
    fd = io::openListener(address, port, &boundPort, &reason);
    if (fd < 0 && error)
        *error = reason;
    return fd >= 0;
}

void TcpListener::acceptLoop(int wakeFd, const std::function<void(int socket)>& onAccepted)
{
    for (;;) {
        io::Watch watches[2] = { { fd, io::Readable }, { wakeFd, io::Readable } };
        if (io::wait(watches, 2, -1) < 0)
            return;
        // Checked before the listener, so a wake-up wins over a connection that is ready at the
        // same moment.
        if (watches[1].ready & io::Readable)
            return;
        if (!(watches[0].ready & io::Readable))
            continue;
        const int socket = io::acceptConnection(fd);
        if (socket >= 0)
            onAccepted(socket);
    }
}

void TcpListener::close()
{
    io::closeDescriptor(fd, true);
    fd = -1;
    boundPort = 0;
}

} // namespace printersim
