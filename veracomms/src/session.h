// The byte pipe between a Printer and one printer. The command layer sees only
// this interface: it sets a timeout, writes whole blocks and reads exactly as
// many bytes as it asks for.
//
// Requests are written and replies read against deadlines for the whole
// frame. A transport with a read-ahead buffer shows it through pending() and
// take(), so that the reply text is scanned where it lies; the defaults fall
// back to one-byte reads, each bounded by the session's own read timeout
// rather than by the deadline.
#pragma once

#include "deadline.h"

#include <veracomms/veracomms.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

namespace Kestrum {

class Session {
public:
    virtual ~Session() = default;
    // True when exactly count bytes were placed in buffer.
    virtual bool read(char* buffer, int count) = 0;
    // True when all count bytes were handed to the transport.
    virtual bool write(const char* data, int count) = 0;
    virtual bool setReadTimeout(unsigned milliseconds) = 0;
    virtual bool setWriteTimeout(unsigned milliseconds) = 0;
    // Set by the constructor; the factory destroys a session that is not open.
    // Becomes false when the printer is lost (unplugged, connection reset).
    virtual bool isOpen() const = 0;

    // The bytes received and not yet taken. When there are none, waits until
    // the deadline for some; empty when none came in time or reading failed.
    virtual std::string_view pending(Deadline deadline);
    // Consumes the first count bytes that pending() showed.
    virtual void take(std::size_t count);
    // Exactly count bytes into buffer by the deadline.
    virtual bool readBy(char* buffer, std::size_t count, Deadline deadline);

    struct Block {
        const void* data;
        std::size_t size;
    };
    // Writes the blocks in order, all by the deadline; a transport that can
    // gather them sends them in one call, so a small frame leaves in one piece.
    // The default writes them one by one, each bounded by the session's own
    // write timeout rather than by the deadline.
    virtual bool writeBlocksBy(const Block* blocks, std::size_t count, Deadline deadline);

private:
    char heldByte = 0;
    bool holding = false;
};

// Recorded by Comms construction; the TCP session refuses all work while false.
// On Linux there is no socket layer to start, so it is simply true once a Comms exists.
// Atomic: a Comms may be made on one thread while printers are open on others.
extern std::atomic<bool> socketsReady;

} // namespace Kestrum
