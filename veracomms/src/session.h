// The byte pipe between a Printer and one printer. The command layer sees only
// this interface: it sets a timeout, writes whole blocks and reads exactly as
// many bytes as it asks for.
#pragma once

#include <veracomms/veracomms.h>

#include <string>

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
    virtual bool isOpen() const = 0;
};

// Recorded by Comms construction; the TCP session refuses all work while false.
// On Linux there is no socket layer to start, so it is simply true once a Comms exists.
extern bool socketsReady;

} // namespace Kestrum
