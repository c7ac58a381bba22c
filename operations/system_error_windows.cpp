// The library reports Winsock's failures as the POSIX errno values that
// MinGW defines beyond the C runtime's own list; the runtime's strerror()
// calls every one of those "Unknown error".
#include "system_error.h"

#include <cerrno>
#include <cstring>

namespace {

struct ErrorText {
    int error;
    const char* text;
};

constexpr ErrorText SocketErrors[] = {
    { EADDRINUSE, "Address already in use" },
    { EADDRNOTAVAIL, "Cannot assign requested address" },
    { EALREADY, "Operation already in progress" },
    { ECONNABORTED, "Software caused connection abort" },
    { ECONNREFUSED, "Connection refused" },
    { ECONNRESET, "Connection reset by peer" },
    { EHOSTUNREACH, "No route to host" },
    { EINPROGRESS, "Operation now in progress" },
    { EISCONN, "Transport endpoint is already connected" },
    { ENETDOWN, "Network is down" },
    { ENETRESET, "Network dropped connection on reset" },
    { ENETUNREACH, "Network is unreachable" },
    { ENOBUFS, "No buffer space available" },
    { ENOTCONN, "Transport endpoint is not connected" },
    { ETIMEDOUT, "Connection timed out" },
    { EWOULDBLOCK, "Resource temporarily unavailable" },
};

} // namespace

std::string systemErrorText(int error)
{
    for (const ErrorText& known : SocketErrors)
        if (known.error == error)
            return known.text;
    return std::strerror(error);
}
