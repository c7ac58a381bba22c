#include "password_prompt.h"

#include "exit_status.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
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

void withoutLineEnd(std::string& line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
}

} // namespace

std::string askPasswordOnTerminal(const std::string& prompt)
{
    const int terminal = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (terminal < 0)
        throw UsageError("No terminal to ask for the WiFi password on; give it on standard input with "
                         "--password-stdin.");
    std::string password;
    {
        // Echo goes off before the prompt shows, so nothing typed after the
        // prompt can be echoed or thrown away by the switch.
        EchoOff quiet(terminal);
        (void)!::write(terminal, prompt.data(), prompt.size());
        char c = 0;
        while (::read(terminal, &c, 1) == 1 && c != '\n')
            password += c;
        (void)!::write(terminal, "\n", 1);
    }
    ::close(terminal);
    withoutLineEnd(password);
    return password;
}

std::optional<std::string> readPasswordFromStdin()
{
    std::string password;
    if (!std::getline(std::cin, password))
        return std::nullopt;
    withoutLineEnd(password);
    return password;
}
