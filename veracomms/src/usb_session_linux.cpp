#include "usb_session.h"

#include "open_error.h"
#include "poll_wait.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace Kestrum {

namespace {

constexpr int DrainBlock = 4096;

bool wouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

// The device node is dead: the printer was unplugged or switched off (a
// pseudo-terminal standing in for it reports EIO once its master has gone).
bool deviceGone(int error)
{
    return error == ENODEV || error == EIO || error == ENXIO || error == ESHUTDOWN;
}

// A pseudo-terminal standing in for the device must pass bytes unchanged:
// no echo, no line editing, no newline translation.
void makeRaw(int fd)
{
    termios mode {};
    if (::tcgetattr(fd, &mode) != 0)
        return;
    ::cfmakeraw(&mode);
    ::tcsetattr(fd, TCSANOW, &mode);
}

// Opens only character devices: the printer name may come from the user, and
// a regular file opened read-write would be overwritten by the first command.
int openDevice(const std::string& path, int& error)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    struct stat status { };
    if (::fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode)) {
        ::close(fd);
        error = ENODEV;
        return -1;
    }
    if (::isatty(fd))
        makeRaw(fd);
    error = 0;
    return fd;
}

} // namespace

UsbSession::UsbSession(const std::string& path)
    : buffer(new char[BufferSize]())
{
    device = openDevice(path, openErrno);
    open = device >= 0;
    recordOpenError(openErrno);

    // Discard what an earlier, abandoned exchange left behind. Both timeouts
    // are still 0, so this takes only what the device delivers at once.
    std::unique_ptr<char[]> scratch(new char[DrainBlock]);
    while (read(scratch.get(), DrainBlock)) { }
}

UsbSession::~UsbSession()
{
    if (device >= 0)
        ::close(device);
}

bool UsbSession::setReadTimeout(unsigned milliseconds)
{
    readTimeout = milliseconds;
    return true;
}

bool UsbSession::setWriteTimeout(unsigned milliseconds)
{
    writeTimeout = milliseconds;
    return true;
}

void UsbSession::lose()
{
    open = false;
    ::close(device);
    device = -1;
    position = 0;
    filled = 0;
}

long UsbSession::readOnce(char* destination, std::size_t size, Deadline deadline)
{
    for (;;) {
        const int events = waitFor(device, POLLIN, deadline);
        if (events <= 0)
            return -1;
        if (events & POLLIN) {
            ++deviceReadCount;
            const ssize_t got = ::read(device, destination, size);
            if (got > 0)
                return static_cast<long>(got);
            if (got < 0 && deviceGone(errno)) {
                lose();
                return -1;
            }
            if (got < 0 && !wouldBlock(errno))
                return -1;
            if (got == 0 && (events & POLLHUP)) {
                lose();
                return -1;
            }
        } else {
            if (events & (POLLHUP | POLLNVAL))
                lose();
            return -1;
        }
        // An empty completion is followed by another attempt while time is left.
        if (millisecondsLeft(deadline) == 0)
            return -1;
    }
}

bool UsbSession::writeBy(const char* data, std::size_t size, Deadline deadline)
{
    std::size_t done = 0;
    while (done < size) {
        const int events = waitFor(device, POLLOUT, deadline);
        if (events > 0 && (events & (POLLHUP | POLLNVAL))) {
            lose();
            return false;
        }
        if (events <= 0 || !(events & POLLOUT))
            return false;
        const ssize_t put = ::write(device, data + done, size - done);
        if (put > 0) {
            done += static_cast<std::size_t>(put);
        } else if (put < 0 && deviceGone(errno)) {
            lose();
            return false;
        } else if (put < 0 && !wouldBlock(errno)) {
            return false;
        }
        // A device that takes a little at a time is not waited for past the
        // deadline either.
        if (done < size && millisecondsLeft(deadline) == 0)
            return false;
    }
    return true;
}

} // namespace Kestrum
