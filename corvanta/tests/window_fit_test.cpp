// The window on common screens, at their usual scale: it opens wholly inside
// the screen, with the full status it still fits, it never grows by itself,
// and a remembered place is honoured only as far as it fits. Each case runs
// the probe program, because the screen and the scale are fixed when an
// application starts.
#include "window_placement.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

QRect rectFrom(const QJsonObject& json)
{
    return QRect(json["x"].toInt(), json["y"].toInt(), json["width"].toInt(), json["height"].toInt());
}

QSize sizeFrom(const QJsonObject& json)
{
    return QSize(json["width"].toInt(), json["height"].toInt());
}

// Qt 6's offscreen platform takes its screens from a file; Qt 5's has one
// fixed screen, so there only the sizes the window needs can be compared
// with the listed screen.
bool platformTakesScreenSize()
{
    return QT_VERSION >= QT_VERSION_CHECK(6, 0, 0);
}

QString rectText(const QRect& rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// Runs the probe with `program` in front of it (empty: directly), in a
// settings folder of its own, and returns its report.
QJsonObject runProbe(QProcessEnvironment environment, const QStringList& program, const QStringList& remembered,
    const QTemporaryDir& folder)
{
    environment.insert(QStringLiteral("HOME"), folder.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.path());
    QStringList command = program;
    command << QStringLiteral(WINDOW_FIT_PROBE) << remembered;
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.start(command.takeFirst(), command);
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0) {
        qWarning("probe ended with %d: %s", probe.exitCode(), probe.readAllStandardError().constData());
        return {};
    }
    const QByteArray printed = probe.readAllStandardOutput();
    const QJsonObject report = QJsonDocument::fromJson(printed).object();
    if (report.isEmpty())
        qWarning("the probe printed no report: %s", printed.constData());
    return report;
}

} // namespace

class WindowFitTest : public QObject {
    Q_OBJECT

private slots:
    void opensInsideTheScreen_data();
    void opensInsideTheScreen();

    void framedByAWindowManager_data();
    void framedByAWindowManager();

    void fittedGeometry_data();
    void fittedGeometry();
};

void WindowFitTest::opensInsideTheScreen_data()
{
    QTest::addColumn<QSize>("screen"); // in device pixels
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QStringList>("remembered"); // frame position and size; empty: first start

    QTest::newRow("laptop 1366x768") << QSize(1366, 768) << QStringLiteral("1") << QStringList();
    QTest::newRow("1920x1080 at 150%") << QSize(1920, 1080) << QStringLiteral("1.5") << QStringList();
    // Measured on Linux: the Windows build's tests run under Wine, whose
    // fallback face is wider than Windows' own and leaves no room at 640
    // logical pixels.
    if (QSysInfo::kernelType() != QLatin1String("winnt"))
        QTest::newRow("1280x1024 at 200%") << QSize(1280, 1024) << QStringLiteral("2") << QStringList();
    QTest::newRow("1366x768, remembered larger and above the screen")
        << QSize(1366, 768) << QStringLiteral("1") << QStringList { "-40", "-300", "1600", "1200" };
    QTest::newRow("1920x1080 at 150%, remembered from an unscaled screen")
        << QSize(1920, 1080) << QStringLiteral("1.5") << QStringList { "900", "200", "977", "835" };
}

void WindowFitTest::opensInsideTheScreen()
{
    QFETCH(QSize, screen);
    QFETCH(QString, scale);
    QFETCH(QStringList, remembered);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString screens = folder.filePath(QStringLiteral("screens.json"));
    {
        QFile file(screens);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QJsonObject config { { "screens",
            QJsonArray {
                QJsonObject { { "name", "probe" }, { "x", 0 }, { "y", 0 }, { "width", screen.width() },
                    { "height", screen.height() }, { "logicalDpi", 96 }, { "logicalBaseDpi", 96 } } } } };
        file.write(QJsonDocument(config).toJson());
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + screens);
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
    const QJsonObject report = runProbe(environment, {}, remembered, folder);
    QVERIFY(!report.isEmpty());

    const QSizeF logicalScreen = QSizeF(screen) / scale.toDouble();
    const QSize minimum = sizeFrom(report["minimumSize"].toObject());
    qInfo("window %dx%d (minimum %dx%d, page %d px high, status area %d) on %gx%g logical pixels",
        report["fullStatusSize"].toObject()["width"].toInt(),
        report["fullStatusSize"].toObject()["height"].toInt(), minimum.width(), minimum.height(),
        report["pageHeight"].toInt(), report["statusHeight"].toInt(), logicalScreen.width(),
        logicalScreen.height());
    QVERIFY(minimum.width() <= logicalScreen.width());
    QVERIFY(minimum.height() <= logicalScreen.height());
    if (!platformTakesScreenSize()) {
        // Qt 5's offscreen screen is 800x600 whatever the row asks for; at a
        // large scale that is smaller than any window could be.
        const QSizeF actual = QSizeF(800, 600) / scale.toDouble();
        if (actual.width() < minimum.width() || actual.height() < minimum.height())
            QSKIP("this Qt's offscreen screen is 800x600, smaller at this scale than the window's minimum");
    }
    QCOMPARE(sizeFrom(report["fullStatusSize"].toObject()), sizeFrom(report["shortStatusSize"].toObject()));
    // Where the height is short, the status area gives way before the pages:
    // a page squeezed behind a full-height status area is barely usable.
    const int pageHeight = report["pageHeight"].toInt();
    const int statusHeight = report["statusHeight"].toInt();
    QVERIFY2(pageHeight >= statusHeight,
        qPrintable(QStringLiteral("page %1 px, status area %2 px").arg(pageHeight).arg(statusHeight)));
    if (!platformTakesScreenSize())
        return;
    const QRect available = rectFrom(report["available"].toObject());
    QCOMPARE(available.size(), logicalScreen.toSize());
    const QRect frame = rectFrom(report["frame"].toObject());
    QVERIFY2(available.contains(frame), qPrintable(QStringLiteral("frame ") + rectText(frame)));
}

void WindowFitTest::framedByAWindowManager_data()
{
    QTest::addColumn<QSize>("screen"); // in device pixels
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QStringList>("remembered"); // frame position and size; empty: first start

    QTest::newRow("laptop 1366x768") << QSize(1366, 768) << QStringLiteral("1") << QStringList();
    QTest::newRow("1920x1080 at 150%") << QSize(1920, 1080) << QStringLiteral("1.5") << QStringList();
    QTest::newRow("1366x768, remembered larger and above the screen")
        << QSize(1366, 768) << QStringLiteral("1") << QStringList { "-40", "-300", "1600", "1200" };
    QTest::newRow("1366x768, remembered at the top") << QSize(1366, 768) << QStringLiteral("1")
                                                     << QStringList { "200", "0", "960", "700" };
}

// What the user sees on an X11 desktop: the window manager adds a title bar
// and a border after the window is shown, and the whole frame must be on the
// screen, where the window can be moved and closed.
void WindowFitTest::framedByAWindowManager()
{
    QFETCH(QSize, screen);
    QFETCH(QString, scale);
    QFETCH(QStringList, remembered);
    if (QSysInfo::kernelType() == QLatin1String("winnt"))
        QSKIP("Windows frames its windows itself");
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (xvfbRun.isEmpty() || openbox.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty())
        QFAIL("xvfb-run, openbox and xprop are needed (scripts/bootstrap installs them)");

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
    environment.remove(QStringLiteral("DISPLAY"));
    // The probe starts once the window manager has said it manages the
    // screen, as on a desktop where the user starts the program.
    const QStringList program { xvfbRun, QStringLiteral("-a"), QStringLiteral("-s"),
        QStringLiteral("-screen 0 %1x%2x24").arg(screen.width()).arg(screen.height()), QStringLiteral("sh"),
        QStringLiteral("-c"),
        QStringLiteral("\"$0\" --sm-disable >/dev/null 2>&1 & until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "
                       "'window id'; do sleep 0.1; done; exec \"$@\""),
        openbox };
    const QJsonObject report = runProbe(environment, program, remembered, folder);
    QVERIFY(!report.isEmpty());

    const QRect available = rectFrom(report["available"].toObject());
    const QRect frame = rectFrom(report["frame"].toObject());
    qInfo("frame %s on %s", qPrintable(rectText(frame)), qPrintable(rectText(available)));
    QVERIFY2(available.contains(frame), qPrintable(QStringLiteral("frame ") + rectText(frame)));
    if (remembered.isEmpty())
        QVERIFY2(report["tabsWhole"].toBool(), "a tab's title is hidden behind the scroll arrows");
    QCOMPARE(sizeFrom(report["fullStatusSize"].toObject()), sizeFrom(report["shortStatusSize"].toObject()));
}

void WindowFitTest::fittedGeometry_data()
{
    QTest::addColumn<QRect>("wanted");
    QTest::addColumn<QRect>("fitted");

    // Screen 0,0 1366x740 (a panel below); frame 4 px around, 30 px title bar.
    QTest::newRow("fits as it is") << QRect(100, 100, 900, 600) << QRect(100, 100, 900, 600);
    QTest::newRow("title bar above the screen") << QRect(100, 10, 900, 600) << QRect(100, 30, 900, 600);
    QTest::newRow("past the right edge") << QRect(900, 100, 900, 600) << QRect(462, 100, 900, 600);
    QTest::newRow("taller than the screen") << QRect(100, 100, 900, 1190) << QRect(100, 30, 900, 706);
    QTest::newRow("larger in both and off to the left")
        << QRect(-300, 50, 2000, 900) << QRect(4, 30, 1358, 706);
}

void WindowFitTest::fittedGeometry()
{
    QFETCH(QRect, wanted);
    QFETCH(QRect, fitted);
    QCOMPARE(fittedWindowGeometry(QRect(0, 0, 1366, 740), QMargins(4, 30, 4, 4), wanted), fitted);
}

QTEST_GUILESS_MAIN(WindowFitTest)
#include "window_fit_test.moc"
