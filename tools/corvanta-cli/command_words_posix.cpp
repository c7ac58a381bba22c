// The bytes as given: a file name need not be UTF-8 here (filePath() copes).
#include "command_words.h"

std::vector<std::string> commandWords(int argc, char** argv)
{
    return { argv + 1, argv + argc };
}
