// argv holds the words in the ANSI code page, which loses every character
// outside it (a file name in Cyrillic on a Western European system, "é" in a
// track text on a Japanese one). The wide command line has them all.
#include "command_words.h"

#include <QString>

#include <windows.h>

#include <shellapi.h>

std::vector<std::string> commandWords(int, char**)
{
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> words;
    for (int index = 1; wide && index < count; ++index)
        words.push_back(QString::fromWCharArray(wide[index]).toStdString());
    ::LocalFree(wide);
    return words;
}
