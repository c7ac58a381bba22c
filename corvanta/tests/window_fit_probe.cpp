// Opens the window as the program does, on whatever screen the platform
// gives it, switches to the full status and prints what fitted as one JSON
// object. Run by window_fit_test under each screen size and scale, since
// those are fixed when the application starts.
//
// Arguments: none, or the remembered frame position and size "x y w h".
#include "corvanta.h"
#include "dark_theme.h"
#include "window_test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <cstdio>

namespace {

QJsonObject rectJson(const QRect& rect)
{
    return { { "x", rect.x() }, { "y", rect.y() }, { "width", rect.width() }, { "height", rect.height() } };
}

QJsonObject sizeJson(const QSize& size)
{
    return { { "width", size.width() }, { "height", size.height() } };
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    useTemporarySettings();
    clearStoredSettings();
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() == 5) {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Kestrum"),
            QStringLiteral("Corvanta"));
        settings.setValue(QStringLiteral("pos"), QPoint(arguments[1].toInt(), arguments[2].toInt()));
        settings.setValue(QStringLiteral("size"), QSize(arguments[3].toInt(), arguments[4].toInt()));
        settings.sync();
    }

    Corvanta window;
    if (window.useDarkTheme())
        applyDarkTheme();
    window.show();
    if (!QTest::qWaitForWindowExposed(&window, 20000))
        return 2;
    // A window manager frames the window after it is shown, and the window
    // then settles its place: wait for the frame, then for it to stay put.
    const bool managed = QGuiApplication::platformName() == QLatin1String("xcb");
    if (managed && !QTest::qWaitFor([&] { return window.frameGeometry() != window.geometry(); }, 10000))
        return 3;
    QRect seen;
    do {
        seen = window.frameGeometry();
        QTest::qWait(managed ? 200 : 50);
    } while (window.frameGeometry() != seen);
    const QSize shortStatusSize = window.size();
    QTabBar* tabs = window.findChild<QTabWidget*>(QStringLiteral("mainTabWidget"))->tabBar();
    const bool tabsWhole = tabs->sizeHint().width() <= tabs->width();
    window.findChild<QCheckBox*>(QStringLiteral("statusCheckBox"))->setChecked(true);
    QTest::qWait(50);

    const QJsonObject report {
        { "available", rectJson(window.screen()->availableGeometry()) },
        { "frame", rectJson(window.frameGeometry()) },
        { "tabsWhole", tabsWhole },
        { "shortStatusSize", sizeJson(shortStatusSize) },
        { "fullStatusSize", sizeJson(window.size()) },
        { "minimumSize", sizeJson(window.minimumSizeHint()) },
        { "pageHeight", window.findChild<QWidget*>(QStringLiteral("mainTabWidget"))->height() },
        { "statusHeight", window.findChild<QWidget*>(QStringLiteral("statusGroupBox"))->height() },
    };
    std::printf("%s\n", QJsonDocument(report).toJson(QJsonDocument::Compact).constData());
    return 0;
}
