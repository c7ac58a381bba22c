#include "screenshot_tour.h"

#include "corvanta.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QTabWidget>

#include <cstdio>

namespace {
constexpr int tickMs = 100;
constexpr int settleTicks = 5; // a page's own follow-up requests start within this
constexpr int tourTicks = 600; // give up after a minute
} // namespace

ScreenshotTour::ScreenshotTour(Corvanta& window, const QString& directory)
    : window(window)
    , directory(directory)
{
    connect(&ticker, &QTimer::timeout, this, &ScreenshotTour::tick);
}

void ScreenshotTour::start()
{
    QDir().mkpath(directory);
    ticksLeft = tourTicks;
    ticker.start(tickMs);
}

void ScreenshotTour::tick()
{
    if (--ticksLeft < 0) {
        std::fprintf(stderr, "screenshots: the tour did not finish in time\n");
        finish(1);
        return;
    }
    auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("mainTabWidget"));
    switch (step) {
    case Step::Connect:
        save(QStringLiteral("00-connectTab-unconnected"));
        window.findChild<QPushButton*>(QStringLiteral("connectPushButton"))->click();
        step = Step::WaitConnected;
        break;
    case Step::WaitConnected:
        if (window.isConnected() && window.requestsOutstanding() == 0) {
            tab = 0;
            step = Step::ShowTab;
        } else if (!window.isConnected() && window.requestsOutstanding() == 0
            && window.findChild<QPushButton*>(QStringLiteral("connectPushButton"))->isEnabled()) {
            std::fprintf(stderr, "screenshots: could not connect to the printer\n");
            finish(1);
        }
        break;
    case Step::ShowTab:
        if (tab >= tabs->count()) {
            step = Step::Verbose;
            break;
        }
        tabs->setCurrentIndex(tab);
        quietTicks = 0;
        step = Step::WaitTab;
        break;
    case Step::WaitTab:
        quietTicks = window.requestsOutstanding() == 0 ? quietTicks + 1 : 0;
        if (quietTicks >= settleTicks) {
            save(QStringLiteral("%1-%2")
                     .arg(tab, 2, 10, QLatin1Char('0'))
                     .arg(tabs->widget(tab)->objectName()));
            ++tab;
            step = Step::ShowTab;
        }
        break;
    case Step::Verbose:
        window.findChild<QCheckBox*>(QStringLiteral("statusCheckBox"))->setChecked(true);
        step = Step::Done;
        break;
    case Step::Done:
        save(QStringLiteral("%1-status-verbose").arg(tabs->count(), 2, 10, QLatin1Char('0')));
        finish(0);
        break;
    }
}

void ScreenshotTour::save(const QString& name)
{
    const QString theme = window.useDarkTheme() ? QStringLiteral("dark") : QStringLiteral("light");
    const QString path = QDir(directory).filePath(name + QLatin1Char('-') + theme + QStringLiteral(".png"));
    if (!window.grab().save(path))
        std::fprintf(stderr, "screenshots: could not write %s\n", qPrintable(path));
}

void ScreenshotTour::finish(int exitCode)
{
    ticker.stop();
    QApplication::exit(exitCode);
}
