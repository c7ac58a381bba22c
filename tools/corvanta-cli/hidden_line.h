// One line typed on the person's terminal after a prompt, not echoed: the
// echo comes back however the reading ends, Ctrl+C included, since a shell
// left without echo is no way to leave a technician.
#pragma once

#include <optional>
#include <string>

// The line as typed, its line end possibly kept; none when there is no
// terminal to ask on.
std::optional<std::string> readLineWithoutEcho(const std::string& prompt);
