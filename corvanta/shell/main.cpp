/*
 * Turns the command line into one run of the program. A usage error ends with exit code 2, help
 * and version print to stdout and end with 0, and otherwise the window runs in Qt's event loop,
 * whose result is the exit code. A demo printer that cannot start ends the run with 1 before any
 * window exists. Lifetimes are nested: the tour goes first, then the window it refers to, then the
 * demo printer the window may be using, and the application object last.
 */
#include "command_line.h"
#include "corvanta.h"
#include "dark_theme.h"
#include "demo_printer.h"
#include "installed_version.h"
#include "large_buffers.h"
#include "screenshot_tour.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <memory>

int main(int argc, char* argv[])
{
    // The command line is judged before a display is opened: help, version
    // and a usage error need none.
    QStringList rawArguments;
    for (int i = 0; i < argc; ++i)
        rawArguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine commandLine = parseCommandLine(rawArguments);
    if (!commandLine.error.isEmpty()) {
        std::fprintf(stderr, "corvanta: %s\nTry \"corvanta --help\".\n", qPrintable(commandLine.error));
        return 2;
    }
    // Help wins when both options are given.
    if (commandLine.help || commandLine.version) {
        const QString text
            = commandLine.help ? commandLineUsage() : QStringLiteral("corvanta %1\n").arg(installedVersion());
        std::fputs(qPrintable(text), stdout);
        return 0;
    }

    returnLargeBuffersToTheSystem();
    QApplication application(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/corvanta/corvanta-icon.svg")));

    // Started before the window so that the first connection finds it serving.
    std::unique_ptr<DemoPrinter> demoPrinter;
    if (commandLine.demo) {
        demoPrinter = std::make_unique<DemoPrinter>();
        QString error;
        if (!demoPrinter->start(&error)) {
            std::fprintf(stderr, "corvanta: %s\n", qPrintable(error));
            return 1;
        }
    }

    int result = 0;
    {
        // The window lives in its own block so that it is destroyed before the demo printer.
        Corvanta window;
        if (window.useDarkTheme())
            applyDarkTheme();
        if (!commandLine.updateUrl.isEmpty())
            window.setUpdateUrl(commandLine.updateUrl);
        if (demoPrinter)
            window.useSimulatedPrinter(demoPrinter->address());
        window.run();

        std::unique_ptr<ScreenshotTour> tour;
        if (!commandLine.screenshotDir.isEmpty()) {
            tour = std::make_unique<ScreenshotTour>(window, commandLine.screenshotDir,
                commandLine.fitScreenshots ? ScreenshotTour::Kind::Fit : ScreenshotTour::Kind::Full);
            tour->start();
        }
        result = QApplication::exec();
    }
    return result;
}
