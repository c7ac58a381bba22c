// A client of the simulated printer for tests: the library's own framing over
// a TCP connection or the pseudo-terminal, plus raw access to the wire.
#pragma once

#include "envelope.h"
#include "fd_session.h"
#include "simulator.h"

#include <veracomms/veracomms.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace printersim::test {

enum class Transport { Tcp, Pty };

inline const char* transportName(Transport transport)
{
    return transport == Transport::Tcp ? "Tcp" : "Pty";
}

// A simulated printer serving only the given transport, started; null (with
// the reason in error) when it could not start.
inline std::unique_ptr<Simulator> startSimulator(Transport transport, std::string& error)
{
    Options options;
    options.tcp = transport == Transport::Tcp;
    options.pty = transport == Transport::Pty;
    auto simulator = std::make_unique<Simulator>(options);
    if (!simulator->start(&error))
        return nullptr;
    return simulator;
}

// The simulated printer opened through the library, over the transport.
inline std::unique_ptr<Kestrum::Printer> openPrinter(
    Kestrum::Comms& comms, const Simulator& simulator, Transport transport)
{
    return transport == Transport::Tcp
        ? comms.getEthernetPrinter("127.0.0.1", static_cast<Kestrum::Port>(simulator.tcpPort()))
        : comms.getUsbPrinter(simulator.ptyPath());
}

// A fresh simulated printer for each test, on the transport named last in the
// test's parameter.
template <typename Case>
class OnEachTransport : public ::testing::TestWithParam<std::tuple<Case, Transport>> {
protected:
    void SetUp() override
    {
        std::string error;
        simulator = startSimulator(transport(), error);
        ASSERT_TRUE(simulator) << error;
    }

    Transport transport() const { return std::get<1>(this->GetParam()); }
    std::unique_ptr<Kestrum::Printer> open() { return openPrinter(comms, *simulator, transport()); }

    Kestrum::Comms comms; // marks the socket layer ready
    std::unique_ptr<Simulator> simulator;
};

class Client {
public:
    Client(const Simulator& simulator, Transport transport)
        : isSocket(transport == Transport::Tcp)
    {
        if (isSocket) {
            fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in peer {};
            peer.sin_family = AF_INET;
            peer.sin_port = htons(simulator.tcpPort());
            ::inet_pton(AF_INET, "127.0.0.1", &peer.sin_addr);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
                ::close(fd);
                fd = -1;
            }
        } else {
            fd = ::open(simulator.ptyPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        }
        session = std::make_unique<FdSession>(fd, -1, isSocket);
    }
    ~Client()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool connected() const { return fd >= 0; }
    Kestrum::Session& wire() { return *session; }

    // One request and its reply through the library's framing.
    bool exchange(Kestrum::Command& command) { return Kestrum::transact(*session, command); }

    // Sends a request whose prn holds the given command element text, e.g.
    // "<card-move><action>eject</action></card-move>"; the reply replaces it.
    bool exchange(const std::string& commandXml, Kestrum::Command& command)
    {
        command.document.reset();
        pugi::xml_document element;
        element.load_string(commandXml.c_str());
        pugi::xml_node prn = command.root();
        for (pugi::xml_node child : element.children())
            prn.append_copy(child);
        return exchange(command);
    }

    // Writes a request frame without reading anything back.
    bool sendRequest(const std::string& commandXml)
    {
        Kestrum::Command command;
        pugi::xml_document element;
        element.load_string(commandXml.c_str());
        for (pugi::xml_node child : element.children())
            command.root().append_copy(child);
        return Kestrum::send(*session, command);
    }

    // Raw bytes until the peer closes or stays silent for quietMs.
    struct RawReply {
        std::vector<std::uint8_t> bytes;
        bool closed = false;
        int reads = 0;
    };
    RawReply readRaw(int quietMs)
    {
        RawReply reply;
        for (;;) {
            pollfd p { fd, POLLIN, 0 };
            if (::poll(&p, 1, quietMs) <= 0)
                return reply;
            std::uint8_t buffer[65536];
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got <= 0) {
                reply.closed = true;
                return reply;
            }
            ++reply.reads;
            reply.bytes.insert(reply.bytes.end(), buffer, buffer + got);
        }
    }

private:
    bool isSocket;
    int fd = -1;
    std::unique_ptr<FdSession> session;
};

// Values of a get-response or set-response, by id.
inline std::map<std::string, std::string> responseValues(const Kestrum::Command& reply, const char* response)
{
    std::map<std::string, std::string> values;
    for (pugi::xml_node param : reply.document.child("prn").child(response).children())
        values[param.attribute("id").value()] = param.text().get();
    return values;
}

} // namespace printersim::test
