// Connects the window to its printer, shows every tab in turn once its reads
// have completed, and saves one picture per tab; then the power down
// confirmation (answered No), and a software update's confirmation and
// progress dialog while it runs; then quits the application. The fit tour
// turns the full status on, saves the whole screen with each tab in turn,
// named after the screen's size and scale, and quits: a window that does not
// fit the screen shows as cut off. Used by scripts/screenshot with the demo
// mode.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

class Corvanta;

class ScreenshotTour : public QObject {
    Q_OBJECT

public:
    enum class Kind { Full, Fit };

    ScreenshotTour(Corvanta& window, const QString& directory, Kind kind);
    void start();

private:
    enum class Step {
        Connect,
        WaitConnected,
        ShowTab,
        WaitTab,
        Verbose,
        AskPowerDown,
        AskUpdate,
        WaitUpdate,
        Done
    };

    void tick();
    // Saves and answers the message box a click opened; false when none is up.
    bool answerMessageBox();
    // Clicks a button once the tick has returned, since the click may open a modal box.
    void clickLater(const char* buttonName, const QString& boxName, QMessageBox::StandardButton answer);
    void watchUpdateProgress();
    void save(const QString& name);
    // The whole screen the window is on, in device pixels.
    void saveScreen(const QString& name);
    void saveWidget(QWidget* widget, const QString& name);
    void savePicture(const QPixmap& picture, const QString& name);
    void finish(int exitCode);

    Corvanta& window;
    QString directory;
    Kind kind;
    QTimer ticker;
    Step step = Step::Connect;
    int tab = 0;
    int quietTicks = 0;
    int ticksLeft = 0;
    QString boxName; // the message box expected next
    QMessageBox::StandardButton boxAnswer = QMessageBox::No;
    bool progressSaved = false;
    QTemporaryDir updateFolder;
};
