/*
 * Sorts the program's arguments into a CommandLine in one pass from left to right. Each word first
 * goes through qtOption(), so Qt's options are skipped, together with their values, before the
 * program's own are compared. Nothing is printed or started here. Fields set before a mistake keep
 * their values, so the error has to be looked at before the rest.
 */
#include "command_line.h"

#include <QCoreApplication>

namespace {

// Qt's own options, which QApplication takes out of the arguments. They are
// known here so that the command line can be judged before a display is
// opened: an unknown option is then a usage error even where there is none.
// Qt reads them with one dash or two, and a value after "=" or as the next word.
enum class QtOption { None, Flag, WithValue };

// The result tells the parser how many words to skip: Flag one, WithValue two. None leaves the
// word to the program's own options.
QtOption qtOption(const QString& argument)
{
    static const QStringList flags { "reverse", "nograb", "dograb", "sync", "widgetcount" };
    static const QStringList withValue { "platform", "platformpluginpath", "platformtheme", "plugin",
        "qmljsdebugger", "qwindowgeometry", "qwindowicon", "qwindowtitle", "session", "style", "stylesheet",
        "display", "geometry", "title", "name", "visual" };
    if (!argument.startsWith(QLatin1Char('-')))
        return QtOption::None;
    // A lone "-" leaves an empty name and "---style" leaves "-style"; neither is in a list, so
    // both end as unknown options.
    QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    // With "=", the value sits in the same word: "-style=fusion" is cut to "style" and gives Flag,
    // so the word after it is still read as an option. "-sync=1" gives None, because "sync" takes
    // no value.
    if (name.contains(QLatin1Char('=')))
        return withValue.contains(name.section(QLatin1Char('='), 0, 0)) ? QtOption::Flag : QtOption::None;
    if (flags.contains(name))
        return QtOption::Flag;
    return withValue.contains(name) ? QtOption::WithValue : QtOption::None;
}

} // namespace

CommandLine parseCommandLine(const QStringList& arguments)
{
    CommandLine line;
    for (int i = 1; i < arguments.size() && line.error.isEmpty(); ++i) {
        const QString& argument = arguments.at(i);
        // Any following word counts as a value, even one with a dash: "-u --demo" makes "--demo"
        // the URL and leaves demo false.
        const bool hasValue = i + 1 < arguments.size();
        const QtOption qt = qtOption(argument);
        if (qt == QtOption::WithValue && !hasValue)
            line.error = QCoreApplication::translate("CommandLine", "%1 needs a value.").arg(argument);
        else if (qt == QtOption::WithValue)
            ++i;
        else if (qt == QtOption::Flag)
            continue;
        else if (argument == QLatin1String("--demo"))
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
            line.screenshotDir = arguments.at(++i);
            // Both screenshot options share screenshotDir: given together, the later directory
            // holds, while this flag stays set in either order.
            line.fitScreenshots = true;
        } else
            line.error = QCoreApplication::translate("CommandLine", "unknown option %1").arg(argument);
    }
    // Combinations are not judged here: "--screenshots DIR" without "--demo" comes back with an
    // empty error.
    return line;
}

// The text is written by hand, apart from the parser's comparisons, so a new option has to be
// added in both places.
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
