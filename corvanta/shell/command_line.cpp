/*
 * Turns the argument list into a CommandLine in one pass from left to right, and supplies the help
 * text. Nothing is acted on here, and fields set before a faulty argument stay set, so a caller
 * has to look at `error` first.
 */
#include "command_line.h"

#include <QCoreApplication>

CommandLine parseCommandLine(const QStringList& arguments)
{
    CommandLine line;
    // Starts at 1 to skip the program name and stops at the first error, so its message is kept.
    // Options with a value advance i themselves: in "-u URL --demo" the URL moves i from 1 to 2,
    // and the loop goes on with 3.
    for (int i = 1; i < arguments.size() && line.error.isEmpty(); ++i) {
        const QString& argument = arguments.at(i);
        const bool hasValue = i + 1 < arguments.size();
        // The test for a missing value stands before the branches that read at(++i), which would
        // otherwise run past the end of the list.
        if (argument == QLatin1String("--demo"))
            line.demo = true;
        else if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            line.help = true;
        else if (argument == QLatin1String("--version"))
            line.version = true;
        else if ((argument == QLatin1String("-u") || argument == QLatin1String("--screenshots")
                     || argument == QLatin1String("--fit-screenshots"))
            && !hasValue)
            line.error = QCoreApplication::translate("CommandLine", "%1 needs a value.").arg(argument);
        else if (argument == QLatin1String("-u"))
            line.updateUrl = arguments.at(++i);
        else if (argument == QLatin1String("--screenshots"))
            line.screenshotDir = arguments.at(++i);
        else if (argument == QLatin1String("--fit-screenshots")) {
            // Fills the same directory field as --screenshots; only the flag tells the two tours
            // apart.
            line.screenshotDir = arguments.at(++i);
            line.fitScreenshots = true;
        } else
            line.error = QCoreApplication::translate("CommandLine", "unknown option %1").arg(argument);
    }
    return line;
}

QString commandLineUsage()
{
    return QCoreApplication::translate("CommandLine",
        "Usage: corvanta [options]\n"
        "Service tool for the printers of the family.\n\n"
        "  -u URL             look for program updates at URL instead of the built-in server\n"
        "  --demo             run against a simulated printer on this computer\n"
        "  --screenshots DIR  with --demo: save a picture of every page into DIR, then quit\n"
        "  --fit-screenshots DIR\n"
        "                     with --demo: save the whole screen with every page and the full status\n"
        "                     into DIR, then quit\n"
        "  --version          print the program's version and quit\n"
        "  -h, --help         print this text and quit\n");
}
