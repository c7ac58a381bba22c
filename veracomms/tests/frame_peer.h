// A scripted printer for transport tests: it reads request frames from a
// descriptor (a loopback TCP connection or the master side of a
// pseudo-terminal) on a thread of its own and answers each with the bytes a
// handler returns, which may be a broken frame or nothing at all.
#pragma once

#include "envelope.h"
#include "session.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Kestrum {

struct PeerReply {
    std::vector<std::uint8_t> bytes;
    bool closeAfter = false; // close the descriptor after writing (TCP), hang up (pty)
};

class FramePeer {
public:
    using Handler = std::function<PeerReply(const Command& request)>;

    explicit FramePeer(Handler handler);
    ~FramePeer();
    FramePeer(const FramePeer&) = delete;
    FramePeer& operator=(const FramePeer&) = delete;

    // Listens on 127.0.0.1 (any free port) and serves one connection after another.
    void listenTcp();
    std::uint16_t port() const { return tcpPort; }
    // Serves requests arriving on fd (not owned) until stopped.
    void serve(int fd);
    void stop();

    std::vector<std::string> requests() const;
    int connections() const { return accepted.load(); }

private:
    void serveOne(int fd, bool owned);

    Handler handler;
    int stopPipe[2] = { -1, -1 };
    int listener = -1;
    std::uint16_t tcpPort = 0;
    std::thread worker;
    mutable std::mutex mutex;
    std::vector<std::string> received;
    std::atomic<int> accepted { 0 };
};

// A session over a plain descriptor that also wakes when the peer is stopped.
class FdSession : public Session {
public:
    FdSession(int fd, int stopFd)
        : fd(fd)
        , stopFd(stopFd)
    {
    }
    bool read(char* buffer, int count) override;
    bool write(const char* data, int count) override;
    bool setReadTimeout(unsigned) override { return true; }
    bool setWriteTimeout(unsigned) override { return true; }
    bool isOpen() const override { return true; }

private:
    int fd;
    int stopFd;
};

// A pseudo-terminal standing in for a USB printer: the slave is put in raw
// mode at once and kept open, so bytes written to the master before a
// session opens the slave are neither echoed nor translated.
struct Pty {
    Pty();
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    // Waits (bounded) until the slave side holds exactly count unread bytes.
    bool waitForPending(int count) const;
    // Bytes that reached the master from the slave side so far (non-blocking).
    std::string drainMaster() const;

    int master = -1;
    int slaveHold = -1;
    std::string slavePath;
};

// Reply frame builders.
std::vector<std::uint8_t> settingsReply(const char* response,
    const std::vector<std::pair<std::string, std::string>>& params, const char* error = nullptr);

} // namespace Kestrum
