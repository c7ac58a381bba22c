// The parts of reading a hidden line from a Windows console that need no
// console: the input mode while the line is typed, and the text it gives.
#pragma once

#include <string>

// The console input mode for a hidden line: no echo, and still whole lines
// with the console's editing keys and Ctrl+C (echo needs line input, so a
// mode without it would read one key at a time).
unsigned long modeWithoutEcho(unsigned long mode);

// What ReadConsoleW gave, up to the first line end, as UTF-8. Typed
// characters beyond the Basic Multilingual Plane arrive as surrogate pairs.
std::string typedLine(const std::wstring& typed);
