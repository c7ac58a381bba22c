// The few descriptor and socket calls the simulator makes, so that the
// listener, the connections and the stop signal read the same on every
// platform; the platform is chosen by which implementation file is built.
// A descriptor is an int: a POSIX file descriptor or a Winsock SOCKET
// (Windows keeps socket handles within 32 bits, so they round-trip).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace printersim::io {

// The socket layer, started for as long as one of these lives (Winsock needs
// it; POSIX has nothing to start).
class SocketLayer {
public:
    SocketLayer();
    ~SocketLayer();
    SocketLayer(const SocketLayer&) = delete;
    SocketLayer& operator=(const SocketLayer&) = delete;

private:
    bool started = false;
};

enum Event : short { Readable = 1, Writable = 2, Failed = 4 };

struct Watch {
    int descriptor;
    short events; // Readable and/or Writable
    short ready = 0; // what happened, Failed included
};

// Waits until one watch is ready; timeoutMs < 0 waits without limit.
// Returns the number ready, 0 on timeout, -1 when the wait itself fails.
int wait(Watch* watches, int count, int timeoutMs);

// One read or write of up to count bytes: the count moved, 0 when the peer
// ended, -1 on failure. A failure that only asks to try again (interrupted,
// not ready) sets *retry.
long receive(int descriptor, bool isSocket, char* buffer, std::size_t count, bool* retry);
long send(int descriptor, bool isSocket, const char* data, std::size_t count, bool* retry);

void closeDescriptor(int descriptor, bool isSocket);

// A socket closed after this resets the connection instead of ending it in order.
void resetOnClose(int socket);

// A listening TCP socket on address:port (port 0 picks one); -1 with a reason.
// A port already bound on the address is refused, never shared.
int openListener(
    const std::string& address, std::uint16_t port, std::uint16_t* boundPort, std::string* error);

// The next connection on a listener, without send delay; -1 when none came.
int acceptConnection(int listener);

// Raised once to end every wait that watches it.
class StopSignal {
public:
    StopSignal() = default;
    ~StopSignal() { close(); }
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    bool open();
    void raise();
    void close();
    int descriptor() const { return handle; }

private:
    int handle = -1;
};

// A new folder only this user can enter, under the system's temporary folder;
// empty with a reason when none could be made.
std::string makePrivateFolder(const std::string& prefix, std::string* error);

std::tm utcTime(std::time_t moment);

} // namespace printersim::io
