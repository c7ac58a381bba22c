// The WiFi password, never from the command line (where every user of the
// computer can read it in the process list): asked on the terminal without
// echo, or read as one line from standard input for scripts.
#pragma once

#include <optional>
#include <string>

// Throws UsageError when there is no terminal to ask on.
std::string askPasswordOnTerminal(const std::string& prompt);

// The first line of standard input, without its line end; none when standard
// input ends before any line (an empty line is the empty password).
std::optional<std::string> readPasswordFromStdin();
