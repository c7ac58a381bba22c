// The printer's raw TCP port: a listening socket and its accept loop.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace printersim {

class TcpListener {
public:
    TcpListener() = default;
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    // Binds and listens; port 0 picks a free port. False with a reason.
    bool open(const std::string& address, std::uint16_t port, std::string* error);
    std::uint16_t port() const { return boundPort; }

    // Accepts until wakeFd becomes readable; each accepted socket goes to
    // onAccepted, which owns it from then on.
    void acceptLoop(int wakeFd, const std::function<void(int socket)>& onAccepted);

    void close();

private:
    int fd = -1;
    std::uint16_t boundPort = 0;
};

} // namespace printersim
