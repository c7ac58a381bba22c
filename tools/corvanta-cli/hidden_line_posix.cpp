// The line typed at /dev/tty, the process's controlling terminal, which
// stays the person's even when standard input and output are redirected.
#include "hidden_line.h"

#include <csignal>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// What an interrupt during the prompt must put back; one prompt at a time.
int promptTerminal = -1;
termios promptSaved {};

extern "C" void restoreEchoAndDie(int signalNumber)
{
    tcsetattr(promptTerminal, TCSAFLUSH, &promptSaved);
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

// Puts the terminal's echo back however the reading ends, Ctrl+C included:
// a shell left without echo is no way to leave a technician.
class EchoOff {
public:
    explicit EchoOff(int terminal)
    {
        if (tcgetattr(terminal, &promptSaved) != 0)
            return;
        promptTerminal = terminal;
        interrupt = signal(SIGINT, restoreEchoAndDie);
        termination = signal(SIGTERM, restoreEchoAndDie);
        termios quiet = promptSaved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(terminal, TCSAFLUSH, &quiet);
    }
    ~EchoOff()
    {
        if (promptTerminal < 0)
            return;
        tcsetattr(promptTerminal, TCSAFLUSH, &promptSaved);
        signal(SIGINT, interrupt);
        signal(SIGTERM, termination);
        promptTerminal = -1;
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    void (*interrupt)(int) = SIG_DFL;
    void (*termination)(int) = SIG_DFL;
};

} // namespace

std::optional<std::string> readLineWithoutEcho(const std::string& prompt)
{
    const int terminal = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (terminal < 0)
        return std::nullopt;
    std::string line;
    {
        // Echo goes off before the prompt shows, so nothing typed after the
        // prompt can be echoed or thrown away by the switch.
        EchoOff quiet(terminal);
        (void)!::write(terminal, prompt.data(), prompt.size());
        char c = 0;
        while (::read(terminal, &c, 1) == 1 && c != '\n')
            line += c;
        (void)!::write(terminal, "\n", 1);
    }
    ::close(terminal);
    return line;
}
