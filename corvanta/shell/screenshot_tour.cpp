/*
 * A timer drives a state machine: each tick looks at the window, does at most one step and
 * returns, so the window's own work goes on between ticks. Message boxes are handled ahead of the
 * steps, with boxName as the link: clickLater() names the box it expects, answerMessageBox() saves
 * and answers it and clears the name, and a box nobody named ends the tour. Controls are found by
 * object name, so renaming one in the window's form breaks the tour. Every ending goes through
 * finish(), whose code becomes the program's exit code.
 */
#include "screenshot_tour.h"

#include "corvanta.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>

#include <cstdio>

namespace {
constexpr int tickMs = 100;
// Five ticks of 100 ms, so a tab must be quiet for about half a second.
constexpr int settleTicks = 5; // a page's own follow-up requests start within this
constexpr int tourTicks = 1200; // give up after two minutes
// Large enough that the transfer may outlast the first progress report.
constexpr int updateFileBytes = 64 * 1024 * 1024;
} // namespace

ScreenshotTour::ScreenshotTour(Corvanta& window, const QString& directory, Kind kind)
    : window(window)
    , directory(directory)
    , kind(kind)
{
    connect(&ticker, &QTimer::timeout, this, &ScreenshotTour::tick);
}

void ScreenshotTour::start()
{
    QDir().mkpath(directory);
    ticksLeft = tourTicks;
    // The first tick comes only once the event loop runs.
    ticker.start(tickMs);
}

void ScreenshotTour::tick()
{
    // Counted on every tick, including those spent waiting for a box or a request, so no step can
    // wait for ever.
    if (--ticksLeft < 0) {
        std::fprintf(stderr, "screenshots: the tour did not finish in time\n");
        finish(1);
        return;
    }
    // Tried before the check below, which would otherwise take the expected box for an unexpected
    // one.
    if (answerMessageBox())
        return;
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        // A question the tour did not ask for is a fault to see, not to answer.
        std::fprintf(stderr, "screenshots: an unexpected question is up: %s %s\n", qPrintable(box->text()),
            qPrintable(box->informativeText()));
        finish(1);
        return;
    }
    auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("mainTabWidget"));
    switch (step) {
    case Step::Connect:
        // The fit tour needs the full status in every picture. The full tour turns it on only at
        // Step::Verbose, for its last pictures.
        if (kind == Kind::Fit)
            window.findChild<QCheckBox*>(QStringLiteral("statusCheckBox"))->setChecked(true);
        else
            save(QStringLiteral("00-connectTab-unconnected"));
        window.findChild<QPushButton*>(QStringLiteral("connectPushButton"))->click();
        step = Step::WaitConnected;
        break;
    case Step::WaitConnected:
        // Being connected is not enough: the tabs are shown only once the requests made on
        // connecting have been answered.
        if (window.isConnected() && window.requestsOutstanding() == 0) {
            tab = 0;
            step = Step::ShowTab;
        } else if (!window.isConnected() && window.requestsOutstanding() == 0
            && window.findChild<QPushButton*>(QStringLiteral("connectPushButton"))->isEnabled()) {
            // Reached only when the connect button is enabled again as well, so an attempt still
            // under way is not taken for a failure.
            std::fprintf(stderr, "screenshots: could not connect to the printer\n");
            finish(1);
        }
        break;
    case Step::ShowTab:
        // Past the last tab, the fit tour is complete, while the full tour goes on to the
        // confirmations.
        if (tab >= tabs->count()) {
            if (kind == Kind::Fit) {
                finish(0);
                return;
            }
            step = Step::Verbose;
            break;
        }
        // Later, so that a question the page change asks does not stop the ticks.
        QTimer::singleShot(0, tabs, [tabs, index = tab] { tabs->setCurrentIndex(index); });
        quietTicks = 0;
        step = Step::WaitTab;
        break;
    case Step::WaitTab:
        // One outstanding request starts the count again: after four quiet ticks and a busy one,
        // five more quiet ticks are needed before the picture.
        quietTicks = window.requestsOutstanding() == 0 ? quietTicks + 1 : 0;
        if (quietTicks >= settleTicks) {
            // Two digits keep the files in tab order: index 3 gives "03-" and the tab's object
            // name.
            const QString name = QStringLiteral("%1-%2")
                                     .arg(tab, 2, 10, QLatin1Char('0'))
                                     .arg(tabs->widget(tab)->objectName());
            if (kind == Kind::Fit)
                saveScreen(name);
            else
                save(name);
            ++tab;
            step = Step::ShowTab;
        }
        break;
    case Step::Verbose:
        window.findChild<QCheckBox*>(QStringLiteral("statusCheckBox"))->setChecked(true);
        step = Step::AskPowerDown;
        break;
    case Step::AskPowerDown:
        tabs->setCurrentWidget(window.findChild<QWidget*>(QStringLiteral("commandsTab")));
        // Answered No, so the printer stays on for the update that follows.
        clickLater("powerDownPushButton", QStringLiteral("power-down-confirmation"), QMessageBox::No);
        step = Step::AskUpdate;
        break;
    case Step::AskUpdate: {
        if (!boxName.isEmpty())
            break; // the power down box is not up yet
        tabs->setCurrentWidget(window.findChild<QWidget*>(QStringLiteral("softwareTab")));
        const QString path = updateFolder.filePath(QStringLiteral("printer-software-9.9.bin"));
        QFile file(path);
        QByteArray image(updateFileBytes, '\x5a');
        image.replace(1000, 27, "id-version-system=9.9.9-demo");
        // A short write counts as a failure too, since the upload needs the whole file.
        if (!file.open(QIODevice::WriteOnly) || file.write(image) != image.size()) {
            std::fprintf(stderr, "screenshots: could not write %s\n", qPrintable(path));
            finish(1);
            return;
        }
        // Closed first, so that no bytes are still buffered when the page is given the path.
        file.close();
        window.findChild<QLineEdit*>(QStringLiteral("softwareLineEdit"))->setText(path);
        // Answered Yes, so the update really runs and its progress dialog appears. The file lies
        // in updateFolder, a temporary directory removed with the tour.
        clickLater(
            "softwareUploadPushButton", QStringLiteral("software-update-confirmation"), QMessageBox::Yes);
        step = Step::WaitUpdate;
        break;
    }
    case Step::WaitUpdate:
        // Waits for both the answer to the confirmation and the end of the progress dialog; only
        // then does a missing progress picture mean that the chance has passed.
        if (!boxName.isEmpty() || window.findChild<QProgressDialog*>())
            break;
        if (!progressSaved) {
            std::fprintf(stderr, "screenshots: the update ended before its progress could be shown\n");
            finish(1);
            return;
        }
        if (window.requestsOutstanding() == 0)
            step = Step::Done;
        break;
    case Step::Done:
        // Numbered after the last tab: nine tabs take 00 to 08, so this picture gets 09.
        save(QStringLiteral("%1-status-verbose").arg(tabs->count(), 2, 10, QLatin1Char('0')));
        finish(0);
        break;
    }
}

bool ScreenshotTour::answerMessageBox()
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // With no name set, a box that is up is left alone, and tick() reports it as unexpected.
    if (!box || boxName.isEmpty())
        return false;
    // Saved before the click, which closes the box. Clearing the name lets the steps that wait for
    // the answer go on.
    saveWidget(box, boxName);
    boxName.clear();
    box->button(boxAnswer)->click();
    // tick() has already moved to WaitUpdate when this box is answered. The look for the progress
    // dialog is queued so that the click can take effect first.
    if (step == Step::WaitUpdate)
        QTimer::singleShot(0, this, &ScreenshotTour::watchUpdateProgress);
    return true;
}

void ScreenshotTour::clickLater(
    const char* buttonName, const QString& name, QMessageBox::StandardButton answer)
{
    // Named before the click is queued, so the box is already expected when it opens.
    boxName = name;
    boxAnswer = answer;
    auto* button = window.findChild<QPushButton*>(QLatin1String(buttonName));
    QTimer::singleShot(0, button, &QPushButton::click);
}

// The dialog is saved at its first report after the start, so that the
// picture shows bytes sent; on a fast link that is already the last one.
void ScreenshotTour::watchUpdateProgress()
{
    auto* dialog = window.findChild<QProgressDialog*>();
    auto* bar = dialog ? dialog->findChild<QProgressBar*>() : nullptr;
    // Without a bar progressSaved stays false, and Step::WaitUpdate then ends the tour with an
    // error.
    if (!bar)
        return;
    connect(bar, &QProgressBar::valueChanged, this, [this, dialog, bar](int value) {
        // A value at the minimum shows nothing sent yet, and after the first picture later reports
        // are ignored.
        if (progressSaved || value <= bar->minimum())
            return;
        progressSaved = true;
        saveWidget(dialog, QStringLiteral("software-update-progress"));
    });
}

void ScreenshotTour::save(const QString& name)
{
    saveWidget(&window, name);
}

void ScreenshotTour::saveScreen(const QString& name)
{
    QScreen* screen = window.screen();
    // The geometry is in logical pixels, so it is multiplied by the scale: 1280x720 at 1.5 gives
    // "screen-1920x1080-scale-150-".
    const QSize pixels = screen->geometry().size() * screen->devicePixelRatio();
    const QString size = QStringLiteral("screen-%1x%2-scale-%3-")
                             .arg(pixels.width())
                             .arg(pixels.height())
                             .arg(qRound(screen->devicePixelRatio() * 100));
    savePicture(screen->grabWindow(0), size + name);
}

void ScreenshotTour::saveWidget(QWidget* widget, const QString& name)
{
    savePicture(widget->grab(), name);
}

void ScreenshotTour::savePicture(const QPixmap& picture, const QString& name)
{
    const QString theme = window.useDarkTheme() ? QStringLiteral("dark") : QStringLiteral("light");
    const QString path = QDir(directory).filePath(name + QLatin1Char('-') + theme + QStringLiteral(".png"));
    // A picture that cannot be written is reported, and the tour goes on with the next step.
    if (!picture.save(path))
        std::fprintf(stderr, "screenshots: could not write %s\n", qPrintable(path));
}

void ScreenshotTour::finish(int exitCode)
{
    // Stopped first, so that no further step runs while the application is quitting.
    ticker.stop();
    QApplication::exit(exitCode);
}
