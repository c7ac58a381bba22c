// A pseudo-terminal that stands in for the printer's USB device: clients open
// the slave path as they would the device node; the simulator reads requests
// from and writes replies to the master.
#pragma once

#include <string>

namespace printersim {

class PseudoTerminal {
public:
    PseudoTerminal() = default;
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Whether this platform has pseudo-terminals (Windows has none).
    static bool available();

    // Creates the pair in raw mode. False with a reason.
    bool open(std::string* error);
    void close();

    int masterFd() const { return master; }
    const std::string& slavePath() const { return path; }

    // Drops reply bytes a client left unread (after it gave up on a reply),
    // so that the next client starts on a clean line.
    void discardUnreadReplies();

private:
    int master = -1;
    // Held open by the simulator so that the master never sees a hang-up
    // between clients.
    int slave = -1;
    std::string path;
};

} // namespace printersim
