/*
 * Gets the WiFi password by hidden typing on a terminal or from the first line of standard input,
 * and cuts the line end off either.
 */
#include "password_prompt.h"

#include "exit_status.h"
#include "hidden_line.h"

#include <iostream>

namespace {

void withoutLineEnd(std::string& line)
{
    // Loops because both may be there: "abc\r\n" loses \n, then \r.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
}

} // namespace

std::string askPasswordOnTerminal(const std::string& prompt)
{
    std::optional<std::string> password = readLineWithoutEcho(prompt);
    if (!password)
        throw UsageError("No terminal to ask for the WiFi password on; give it on standard input with "
                         "--password-stdin.");
    withoutLineEnd(*password);
    return *password;
}

std::optional<std::string> readPasswordFromStdin()
{
    std::string password;
    if (!std::getline(std::cin, password))
        return std::nullopt;
    withoutLineEnd(password);
    return password;
}
