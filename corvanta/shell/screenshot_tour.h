// Connects the window to its printer, shows every tab in turn once its reads
// have completed, and saves one picture per tab; then quits the application.
// Used by scripts/screenshot with the demo mode.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class Corvanta;

class ScreenshotTour : public QObject {
    Q_OBJECT

public:
    ScreenshotTour(Corvanta& window, const QString& directory);
    void start();

private:
    enum class Step { Connect, WaitConnected, ShowTab, WaitTab, Verbose, Done };

    void tick();
    void save(const QString& name);
    void finish(int exitCode);

    Corvanta& window;
    QString directory;
    QTimer ticker;
    Step step = Step::Connect;
    int tab = 0;
    int quietTicks = 0;
    int ticksLeft = 0;
};
