/*
 * Builds a raw terminal pair from POSIX calls and holds both descriptors until close(). The order
 * in open() is fixed: the master has to be granted and unlocked before its slave can be opened,
 * and a step that fails gives back through close() whatever was already open.
 */
#include "pseudo_terminal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace printersim {

bool PseudoTerminal::available()
{
    return true;
}

PseudoTerminal::~PseudoTerminal()
{
    close();
}

bool PseudoTerminal::open(std::string* error)
{
    // The reason is built before close() runs, because the ::close calls there may overwrite
    // errno.
    auto fail = [&](const std::string& what) {
        if (error)
            *error = what + ": " + std::strerror(errno);
        close();
        return false;
    };
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return fail("cannot open a pseudo-terminal");
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0)
        return fail("cannot unlock the pseudo-terminal");
    char name[128] = {};
    if (::ptsname_r(master, name, sizeof name) != 0)
        return fail("cannot name the pseudo-terminal");
    path = name;
    slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0)
        return fail("cannot open " + path);
    // A byte pipe: no echo, no line editing, no character translation.
    termios raw {};
    if (::tcgetattr(slave, &raw) != 0)
        return fail("cannot read the terminal settings of " + path);
    ::cfmakeraw(&raw);
    if (::tcsetattr(slave, TCSANOW, &raw) != 0)
        return fail("cannot set raw mode on " + path);
    return true;
}

void PseudoTerminal::discardUnreadReplies()
{
    // Input on the slave side is what the master wrote, so requests travelling the other way stay
    // untouched.
    if (slave >= 0)
        ::tcflush(slave, TCIFLUSH);
}

void PseudoTerminal::close()
{
    if (slave >= 0)
        ::close(slave);
    if (master >= 0)
        ::close(master);
    // With both at -1 a repeated close() does nothing, which the destructor relies on after an
    // explicit close().
    slave = master = -1;
    path.clear();
}

} // namespace printersim
