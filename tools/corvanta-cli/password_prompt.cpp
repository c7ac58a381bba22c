#include "password_prompt.h"

#include "exit_status.h"

#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <termios.h>
#include <unistd.h>

namespace {

// Puts the terminal's echo back however the reading ends.
class EchoOff {
public:
    explicit EchoOff(int terminal)
        : terminal(terminal)
    {
        active = tcgetattr(terminal, &saved) == 0;
        if (active) {
            termios quiet = saved;
            quiet.c_lflag &= ~tcflag_t(ECHO);
            tcsetattr(terminal, TCSAFLUSH, &quiet);
        }
    }
    ~EchoOff()
    {
        if (active)
            tcsetattr(terminal, TCSAFLUSH, &saved);
    }

private:
    int terminal;
    termios saved {};
    bool active = false;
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

std::string readPasswordFromStdin()
{
    std::string password;
    std::getline(std::cin, password);
    withoutLineEnd(password);
    return password;
}
