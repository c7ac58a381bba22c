// TCP session to a network printer.
#pragma once

#include "session.h"

#include <memory>
#include <optional>
#include <string>

namespace Kestrum {

class EthernetSession : public Session {
public:
    // Bounds the connection attempt, so an unreachable printer fails in
    // seconds rather than after the system's minutes-long retry schedule.
    static constexpr unsigned ConnectTimeoutMs = 5000;
    // Bounds the wait for the printer to close its side before the socket is
    // closed, when no receive timeout was ever set on the session.
    static constexpr unsigned DefaultDrainTimeoutMs = 2000;
    static constexpr int BufferSize = 65536;

    EthernetSession(const std::string& address, Port port, unsigned connectTimeoutMs = ConnectTimeoutMs);
    ~EthernetSession() override;
    EthernetSession(const EthernetSession&) = delete;
    EthernetSession& operator=(const EthernetSession&) = delete;

    bool read(char* buffer, int count) override;
    bool write(const char* data, int count) override;
    bool setReadTimeout(unsigned milliseconds) override;
    bool setWriteTimeout(unsigned milliseconds) override;
    // False also once the printer has reset the connection.
    bool isOpen() const override { return connected; }

    std::string_view pending(Deadline deadline) override;
    void take(std::size_t count) override;
    bool readBy(char* buffer, std::size_t count, Deadline deadline) override;
    // A write that misses its deadline closes the session: the printer holds
    // part of a frame that can no longer be finished.
    bool writeBlocksBy(const Block* blocks, std::size_t count, Deadline deadline) override;

    // The socket descriptor, -1 when none was created.
    int descriptor() const { return socket; }
    // errno of the failed connection (EINVAL for an unacceptable address).
    int openError() const { return openErrno; }
    // Number of receive calls issued, so that callers can see that reply text
    // is not read one system call per byte.
    unsigned long receiveCalls() const { return receiveCount; }

    // Dotted-decimal IPv4 text other than 0.0.0.0 and 255.255.255.255.
    static bool acceptableAddress(const std::string& address);

private:
    bool connectTo(const std::string& address, Port port);
    // One receive into destination: blocking under the socket's receive
    // timeout, or waiting until the deadline when there is one. Returns the
    // bytes received, -1 on timeout, failure or a closed connection.
    long receiveOnce(char* destination, std::size_t size, const Deadline* deadline);
    bool refill(const Deadline* deadline);
    bool readExactly(char* destination, std::size_t count, const Deadline* deadline);
    // All the blocks: blocking under the socket's send timeout, and by the
    // deadline when there is one. They go out in groups of at most
    // MaxGatheredBlocks, each through sendGathered, which each platform's
    // session file provides.
    bool sendBlocks(const Block* blocks, std::size_t count, const Deadline* deadline);
    // A frame is at most text, payload and checksum.
    static constexpr std::size_t MaxGatheredBlocks = 8;
    bool sendGathered(const Block* blocks, std::size_t count, const Deadline* deadline);
    // False, after closing the session for good when error says the
    // connection is gone.
    bool failed(int error);
    void lose();
    // Resets the connection rather than letting the system deliver what is
    // still queued at the printer's pace after the session has given up.
    void abandon();
    void drainAndClose();

    bool connected = false;
    int socket = -1;
    std::unique_ptr<char[]> buffer;
    int position = 0;
    int filled = 0;
    // What the socket was last told; empty: never set.
    std::optional<unsigned> readTimeout;
    std::optional<unsigned> writeTimeout;
    int openErrno = 0;
    unsigned long receiveCount = 0;
    unsigned connectTimeout;
};

} // namespace Kestrum
