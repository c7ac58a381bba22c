#include "command_line.h"

CommandLine parseCommandLine(const QStringList& arguments)
{
    CommandLine line;
    if (arguments.size() >= 3 && arguments.at(1) == QLatin1String("-u"))
        line.updateUrl = arguments.at(2);
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--demo"))
            line.demo = true;
        else if (arguments.at(i) == QLatin1String("--screenshots") && i + 1 < arguments.size())
            line.screenshotDir = arguments.at(++i);
    }
    return line;
}
