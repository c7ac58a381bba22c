// The printer's end of one connection: a Session over a file descriptor (an
// accepted socket or a pseudo-terminal master), so that the library's framing
// code reads requests and the fault injector writes replies.
#pragma once

#include "session.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

namespace printersim {

class FdSession : public Kestrum::Session {
public:
    // The descriptor stays owned by the caller. wakeFd becomes readable when
    // the simulator stops; every wait gives up then.
    FdSession(int fd, int wakeFd, bool isSocket);

    bool read(char* buffer, int count) override;
    bool write(const char* data, int count) override;
    bool setReadTimeout(unsigned milliseconds) override;
    bool setWriteTimeout(unsigned milliseconds) override;
    bool isOpen() const override { return fd >= 0; }

    std::string_view pending(Kestrum::Deadline deadline) override;
    void take(std::size_t count) override;
    bool readBy(char* buffer, std::size_t count, Kestrum::Deadline deadline) override;

    enum class Wait { Readable, Stopped, Closed };
    // Waits without limit for the first byte of the next request.
    Wait waitForRequest();

    // A socket closed after this resets the connection instead of ending it
    // in order; nothing for a pseudo-terminal.
    void resetOnClose();

    // Discards whatever the peer sent that has not been read yet.
    void discardPending();

    // Lets the time pass, as a printer slow to answer does; false when the
    // simulator stopped meanwhile, which must not wait for it.
    bool pause(std::chrono::milliseconds duration);

    static constexpr int BlockSize = 65536;

private:
    enum class Ready { Yes, Timeout, Stopped, Closed };
    Ready waitFor(short events, unsigned milliseconds);
    Ready waitUntil(short events, Kestrum::Deadline deadline);
    // Exactly count bytes, each wait ending at the deadline (or, without
    // one, after the read timeout).
    bool readExactly(char* buffer, std::size_t count, const Kestrum::Deadline* deadline);

    int fd;
    int wakeFd;
    bool isSocket;
    unsigned readTimeoutMs = 7000;
    unsigned writeTimeoutMs = 30000;
    // Read-ahead: bytes of the descriptor not yet handed out, kept for the next request.
    std::unique_ptr<char[]> block;
    int position = 0;
    int filled = 0;
};

} // namespace printersim
