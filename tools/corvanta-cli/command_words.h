// The words of the command line after the program's name, as UTF-8, which is
// what the parser, the messages and filePath() take.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> commandWords(int argc, char** argv);
