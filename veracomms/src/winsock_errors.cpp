/*
 * Maps Winsock error codes to errno values in one stateless switch, where some related codes share
 * a value and unlisted ones become EIO.
 */
#include "winsock_errors.h"

#include <cerrno>
#include <winsock2.h>

namespace Kestrum {

int errnoFromWinsockError(int error)
{
    switch (error) {
    case 0:
        return 0;
    case WSAEINTR:
        return EINTR;
    case WSAEACCES:
        return EACCES;
    // A bad pointer, a bad argument and an unsupported address family become indistinguishable to
    // the caller here.
    case WSAEFAULT:
    case WSAEINVAL:
    case WSAEAFNOSUPPORT:
        return EINVAL;
    case WSAEMFILE:
        return EMFILE;
    case WSAENOBUFS:
        return ENOBUFS;
    // Winsock reports a non-blocking connect still under way with this code, where POSIX uses
    // EINPROGRESS, so the result here is EWOULDBLOCK for that case too.
    case WSAEWOULDBLOCK:
        return EWOULDBLOCK;
    case WSAEINPROGRESS:
        return EINPROGRESS;
    case WSAEALREADY:
        return EALREADY;
    case WSAEADDRINUSE:
        return EADDRINUSE;
    case WSAEADDRNOTAVAIL:
        return EADDRNOTAVAIL;
    case WSAENETDOWN:
        return ENETDOWN;
    case WSAENETUNREACH:
        return ENETUNREACH;
    case WSAENETRESET:
        return ENETRESET;
    case WSAECONNABORTED:
        return ECONNABORTED;
    case WSAECONNRESET:
        return ECONNRESET;
    case WSAEISCONN:
        return EISCONN;
    case WSAENOTCONN:
        return ENOTCONN;
    case WSAETIMEDOUT:
        return ETIMEDOUT;
    case WSAECONNREFUSED:
        return ECONNREFUSED;
    case WSAEHOSTUNREACH:
    case WSAEHOSTDOWN:
        return EHOSTUNREACH;
    // The socket layer was never started or has been released.
    case WSANOTINITIALISED:
    case WSASYSNOTREADY:
        return ENETDOWN;
    // WSAEMSGSIZE, for example, has no case above and comes out as EIO.
    default:
        return EIO;
    }
}

} // namespace Kestrum
