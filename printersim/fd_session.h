// The printer's end of one connection: a Session over a file descriptor (an
// accepted socket or a pseudo-terminal master), so that the library's framing
// code reads requests and the fault injector writes replies.
#pragma once

#include "session.h"

#include <atomic>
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

    enum class Wait { Readable, Stopped, Closed };
    // Waits without limit for the first byte of the next request.
    Wait waitForRequest();

    // Bytes that single-byte reads delivered since the last call: the request
    // text (the framing reads the text one byte at a time and the payload in
    // one block). The descriptor is read in blocks all the same.
    std::string takeTextBytes();

    // Discards whatever the peer sent that has not been read yet.
    void discardPending();

    static constexpr int BlockSize = 65536;

private:
    enum class Ready { Yes, Timeout, Stopped, Closed };
    Ready waitFor(short events, unsigned milliseconds);

    int fd;
    int wakeFd;
    bool isSocket;
    unsigned readTimeoutMs = 7000;
    unsigned writeTimeoutMs = 30000;
    std::string textBytes;
    // Read-ahead: bytes of the descriptor not yet handed out, kept for the next request.
    std::unique_ptr<char[]> block;
    int position = 0;
    int filled = 0;
};

} // namespace printersim
