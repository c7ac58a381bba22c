#include "command_line.h"
#include "corvanta.h"
#include "dark_theme.h"
#include "demo_printer.h"
#include "screenshot_tour.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <memory>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/corvanta/corvanta-icon.svg")));
    const CommandLine commandLine = parseCommandLine(QApplication::arguments());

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
            tour = std::make_unique<ScreenshotTour>(window, commandLine.screenshotDir);
            tour->start();
        }
        result = QApplication::exec();
    }
    return result;
}
