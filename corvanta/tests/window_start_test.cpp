// The window as it starts and ends: defaults, persisted settings, the theme
// toggle, the command line, and the connection inputs before any printer.
#include "command_line.h"
#include "corvanta.h"
#include "find_printers_dialog.h"
#include "http_test_server.h"
#include "update_settings.h"
#include "window_test_support.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <QXmlStreamReader>

#ifndef CORVANTA_WINDOW_FORM
#error "CORVANTA_WINDOW_FORM names the main window's Designer form"
#endif

// The size the main window's Designer form gives it: the first geometry
// property in the form, the top-level widget's own.
QSize formSize()
{
    // The path is compiled in through the build macro, so the expected size follows the form and
    // needs no change here when the form is resized.
    QFile form(QStringLiteral(CORVANTA_WINDOW_FORM));
    if (!form.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(form.fileName()));
    // Elements are read in document order, and the scan ends at the first point where both numbers
    // are positive. A form whose first geometry holds width 900 and height 700 yields 900x700, and
    // the geometry of the widgets further down is not reached.
    QXmlStreamReader xml(&form);
    QSize size;
    while (!xml.atEnd() && (size.width() <= 0 || size.height() <= 0)) {
        // readNext() is what moves the loop forward. A parse error makes atEnd() true, so a broken
        // form ends the loop and is caught by the size check below.
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // readElementText() also consumes the closing tag. Text that is no number becomes 0, which
        // the loop condition treats as not found yet.
        if (xml.name() == QLatin1String("width"))
            size.setWidth(xml.readElementText().toInt());
        else if (xml.name() == QLatin1String("height"))
            size.setHeight(xml.readElementText().toInt());
    }
    // QSize starts out as -1x-1, so a form without a usable size still fails this test. Aborting
    // here keeps a meaningless size out of the comparison in firstStartShowsDefaults.
    if (size.width() <= 0 || size.height() <= 0)
        qFatal("no size in %s", qPrintable(form.fileName()));
    return size;
}

// Settings of a build that carries a publisher key, so that its update
// checks ask the server (what the server sends is never accepted here).
UpdateSettings keyedUpdateSettings()
{
    // Starting from the build's own settings leaves everything but the two fields below as the
    // program would have it.
    UpdateSettings settings = UpdateSettings::ofThisBuild();
    settings.enabled = true;
    settings.publicKey = QByteArray(32, '\x42');
    return settings;
}

// The letter after '&' in a button's text (its Alt key), lower case; empty when none.
QString mnemonic(const QString& text)
{
    // For "&Save", mnemonic() gives the sequence Alt+S; the part after the last '+' is "S",
    // returned as "s". Lower case makes "&Save" and "&send" count as the same key.
    const QKeySequence keys = QKeySequence::mnemonic(text);
    return keys.isEmpty() ? QString() : keys.toString().section(QLatin1Char('+'), -1).toLower();
}

// What a screen reader and the keyboard have of each control under `root`
// (a page, the Connection page with the frame, a dialog): every input is
// named, every button has its own Alt key there, and a tooltip adds to the
// control's text rather than repeating it. Returns the faults found.
QStringList accessProblems(QWidget* root, const QList<QWidget*>& skipped = {})
{
    // Faults are gathered rather than reported at the first one, so a single failing run lists
    // them together.
    QStringList problems;
    // The map lives for one call, so an Alt key has to be unique among the controls this call
    // looks at, not across pages that are checked in separate calls.
    QMap<QString, QString> mnemonics; // key -> the button that has it
    // findChildren() descends through all levels and ignores visibility, so hidden controls are
    // checked too and the window need not be shown. The root itself is not in the list.
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        // A widget is left out when it is in the skipped list or lies anywhere inside a widget
        // that is. Naming a page is therefore enough to leave out its whole content.
        bool skip = false;
        for (QWidget* other : skipped)
            skip = skip || other == widget || other->isAncestorOf(widget);
        // Qt's own parts (a spin box's line edit, a scroll area's bars) are
        // named by the control they belong to.
        if (skip || widget->objectName().isEmpty() || widget->objectName().startsWith(QLatin1String("qt_")))
            continue;
        const QString name = widget->objectName();
        // QTextEdit and QPlainTextEdit are both listed because neither derives from the other. The
        // abstract bases cover their subclasses, such as sliders, spin boxes, lists and trees.
        const bool input = qobject_cast<QLineEdit*>(widget) || qobject_cast<QAbstractSpinBox*>(widget)
            || qobject_cast<QComboBox*>(widget) || qobject_cast<QTextEdit*>(widget)
            || qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<QAbstractSlider*>(widget)
            || qobject_cast<QAbstractItemView*>(widget);
        if (input && widget->accessibleName().trimmed().isEmpty())
            problems << name + QStringLiteral(": no accessible name");
        // This stays empty for anything that is not a button. The tooltip check below requires a
        // non-empty tooltip, so an empty text cannot match it.
        QString text;
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            text = button->text();
            // The Alt key rule applies to push buttons with a text. Check boxes, radio buttons and
            // icon-only buttons neither need a key here nor reserve one, but a text they have is
            // still compared with their tooltip.
            if (qobject_cast<QPushButton*>(widget) && !text.isEmpty()) {
                const QString key = mnemonic(text);
                if (key.isEmpty())
                    problems << name + QStringLiteral(": no Alt key in \"") + text + QLatin1Char('"');
                else if (mnemonics.contains(key))
                    problems << name + QStringLiteral(": Alt+") + key + QStringLiteral(" is ")
                            + mnemonics[key] + QStringLiteral("'s as well");
                else
                    mnemonics[key] = name;
            }
        }
        // The '&' markers are dropped from both sides and case is ignored, so the tooltip
        // "connect" on a button "&Connect" counts as a repetition.
        const QString tip = widget->toolTip().remove(QLatin1Char('&')).trimmed();
        if (!tip.isEmpty()
            && (tip.compare(QString(text).remove(QLatin1Char('&')).trimmed(), Qt::CaseInsensitive) == 0
                || tip.compare(widget->accessibleName(), Qt::CaseInsensitive) == 0))
            problems << name + QStringLiteral(": the tooltip \"") + tip
                    + QStringLiteral("\" repeats its name");
    }
    return problems;
}

// Tests for the main window that mostly build it without showing it. Since the window takes its
// state from the stored settings when constructed, a test that needs particular settings must
// write them first, and a restart is imitated by letting one window go out of scope before
// constructing the next.
class WindowStartTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once, before any test touches the settings.
    void initTestCase() { useTemporarySettings(); }
    // This runs before each test and each data row, so no row sees what an earlier window stored.
    // A _data function is called before it, so rows should not be built from stored settings.
    void init() { clearStoredSettings(); }

    void firstStartShowsDefaults()
    {
        Corvanta window;
        // Nothing remembered: the form's size as far as the screen allows,
        // wholly inside it. (window_fit_test opens it on listed screens and
        // scales.)
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        // boundedTo() takes the smaller value in each direction separately: a 900x700 form on an
        // available area of 800x600 is expected to open at 800x600, and on 1366x600 at 900x600.
        QCOMPARE(window.size(), formSize().boundedTo(available.size()));
        // The window is not shown in this test, so its plain geometry is compared, without a
        // window manager's frame. The message carries the numbers because the result depends on
        // the machine's screen.
        QVERIFY2(available.contains(window.geometry()),
            qPrintable(QStringLiteral("%1x%2 at %3,%4 on %5x%6")
                           .arg(window.width())
                           .arg(window.height())
                           .arg(window.x())
                           .arg(window.y())
                           .arg(available.width())
                           .arg(available.height())));
        QVERIFY(window.useDarkTheme());
        QVERIFY(child<QAction>(window, "actionDarkTheme")->isChecked());
        for (auto folder : { PageHost::Folder::Image, PageHost::Folder::Prn, PageHost::Folder::Glintmark,
                 PageHost::Folder::Software, PageHost::Folder::Report })
            QVERIFY(window.folder(folder).isEmpty());

        auto* tabs = child<QTabWidget>(window, "mainTabWidget");
        QCOMPARE(tabs->currentIndex(), 0);
        QVERIFY(tabs->isTabEnabled(0));
        // Starting at 1 leaves out the first tab, the one that must be usable without a printer.
        for (int index = 1; index < tabs->count(); ++index)
            QVERIFY2(!tabs->isTabEnabled(index), qPrintable(tabs->tabText(index)));
        // A page that arrives later is locked as well until a printer is connected.
        auto* late = new QWidget;
        window.addPage(late, QStringLiteral("Late"), {});
        // The page's position is looked up because addPage() is given a title but no index.
        QVERIFY(!tabs->isTabEnabled(tabs->indexOf(late)));

        QVERIFY(child<QRadioButton>(window, "connectUsbRadioButton")->isChecked());
        QVERIFY(!child<QLineEdit>(window, "ipLineEdit")->isEnabled());
        QVERIFY(child<QLabel>(window, "activityLabel"));
        // This relies on child() returning null when the window has no widget of that name.
        QVERIFY(!child<QWidget>(window, "activityLogTextEdit"));
        QVERIFY(window.windowTitle().startsWith(QStringLiteral("Corvanta ")));
    }

    // Every page read by a screen reader and driven from the keyboard alone.
    void everyControlIsNamedAndReachable_data()
    {
        QTest::addColumn<QString>("root"); // a page, "frame" for the Connection page and the window around it
        // This window serves to list the tabs and is destroyed before the first row runs. Taking
        // the rows from it means a newly added page is checked without an edit here.
        Corvanta window;
        auto* tabs = child<QTabWidget>(window, "mainTabWidget");
        QTest::newRow("frame") << "frame";
        QTest::newRow("frame, full status") << "frame, full status";
        // The row is labelled with the tab's title, while the data holds the page's object name,
        // by which the test finds the page again in its own window.
        for (int index = 1; index < tabs->count(); ++index)
            QTest::newRow(qPrintable(tabs->tabText(index))) << tabs->widget(index)->objectName();
        QTest::newRow("find on network") << "find";
    }

    void everyControlIsNamedAndReachable()
    {
        QFETCH(QString, root);
        Corvanta window;
        auto* tabs = child<QTabWidget>(window, "mainTabWidget");
        // Each page's controls take their Alt keys while the page is shown, with those of the frame.
        QList<QWidget*> otherPages;
        // The first tab is not collected, so the two frame rows check it together with the window
        // around it.
        for (int index = 1; index < tabs->count(); ++index)
            otherPages << tabs->widget(index);
        QStringList problems;
        if (root.startsWith("frame")) {
            // The box is set in both rows, so the plain "frame" row does not depend on the
            // window's default status view.
            child<QCheckBox>(window, "statusCheckBox")->setChecked(root.endsWith("full status"));
            problems = accessProblems(&window, otherPages);
        } else if (root == "find") {
            FindPrintersDialog dialog(&window);
            problems = accessProblems(&dialog);
        } else {
            QWidget* page = child<QWidget>(window, qPrintable(root));
            QVERIFY(page);
            // The frame's buttons outside the Connection page share the Alt keys with the page.
            QList<QWidget*> skipped = otherPages;
            // What remains to be checked is this page plus the frame. If the tabs were A, B and C
            // behind the connection page, the row for B would skip A, C and the connection page.
            skipped.removeOne(page);
            skipped << child<QWidget>(window, "connectTab");
            problems = accessProblems(&window, skipped);
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("\n"))));
    }

    // The Commands page's report button says that it saves the report.
    void theReportButtonSaysWhatItDoes()
    {
        Corvanta window;
        // The Alt marker can sit anywhere in the text, so it is removed before the words are
        // compared: "Save &report" becomes "Save report".
        const QString text = child<QPushButton>(window, "downloadReportPushButton")->text().remove('&');
        QVERIFY2(text.contains(QStringLiteral("report"), Qt::CaseInsensitive) && text.startsWith("Save"),
            qPrintable(text));
    }

    void ethernetChoiceSwapsTheInputs()
    {
        Corvanta window;
        child<QRadioButton>(window, "connectEthernetRadioButton")->setChecked(true);
        QVERIFY(child<QLineEdit>(window, "ipLineEdit")->isEnabled());
        QVERIFY(!child<QComboBox>(window, "usbComboBox")->isEnabled());
    }

    void settingsWrittenAtExitAreReadNextStart()
    {
        QPoint position;
        {
            Corvanta window;
            // At this place and size the window ends at 720,530, which still fits an 800x600
            // screen. The exact comparisons after the restart need values that do not have to be
            // adjusted to the screen.
            window.move(120, 90);
            window.resize(600, 440);
            position = window.pos();
            window.setFolder(PageHost::Folder::Image, QStringLiteral("/data/images"));
            window.setFolder(PageHost::Folder::Prn, QStringLiteral("/data/prn"));
            window.setFolder(PageHost::Folder::Glintmark, QStringLiteral("/data/glint"));
            window.setFolder(PageHost::Folder::Software, QStringLiteral("/data/software"));
            window.setFolder(PageHost::Folder::Report, QStringLiteral("/data/reports"));

            // The answerer has to exist before the action is triggered: the message box is modal,
            // so trigger() does not return until something answers it.
            MessageBoxAnswerer answerer(QMessageBox::Ok);
            child<QAction>(window, "actionDarkTheme")->trigger();
            QVERIFY(answerer.answered());
            QCOMPARE(answerer.title, QStringLiteral("Application restart required"));
            QCOMPARE(answerer.text,
                QStringLiteral("Changing the application's theme requires an application "
                               "restart in order to take effect."));
            // The stored choice changes at once, even though the new look waits for a restart.
            QVERIFY(!window.useDarkTheme());
        }
        // The first window is gone by now, so these values can have come only from the settings it
        // left behind.
        Corvanta window;
        // This confirms that the first window really stood where it was put; otherwise the next
        // comparison could match on a position the test did not choose.
        QCOMPARE(position, QPoint(120, 90));
        QCOMPARE(window.pos(), position);
        QCOMPARE(window.size(), QSize(600, 440));
        QCOMPARE(window.folder(PageHost::Folder::Image), QStringLiteral("/data/images"));
        QCOMPARE(window.folder(PageHost::Folder::Prn), QStringLiteral("/data/prn"));
        QCOMPARE(window.folder(PageHost::Folder::Glintmark), QStringLiteral("/data/glint"));
        QCOMPARE(window.folder(PageHost::Folder::Software), QStringLiteral("/data/software"));
        QCOMPARE(window.folder(PageHost::Folder::Report), QStringLiteral("/data/reports"));
        QVERIFY(!window.useDarkTheme());
        QVERIFY(!child<QAction>(window, "actionDarkTheme")->isChecked());
    }

    // The address typed last is there at the next start; the demo's own
    // simulated printer does not replace it.
    void theAddressIsRememberedButNotTheDemoOne()
    {
        {
            Corvanta window;
            child<QRadioButton>(window, "connectEthernetRadioButton")->setChecked(true);
            child<QLineEdit>(window, "ipLineEdit")->setText(QStringLiteral("192.168.7.31"));
        }
        {
            Corvanta window;
            QCOMPARE(child<QLineEdit>(window, "ipLineEdit")->text(), QStringLiteral("192.168.7.31"));
            // The simulated address is given to a window that already holds the typed one. The
            // next start shows which of the two was kept.
            window.useSimulatedPrinter(QStringLiteral("127.9.9.9"));
        }
        {
            Corvanta window;
            QCOMPARE(child<QLineEdit>(window, "ipLineEdit")->text(), QStringLiteral("192.168.7.31"));
            // Half an address is not one to offer next time.
            child<QLineEdit>(window, "ipLineEdit")->setText(QStringLiteral("192.168"));
        }
        // The last start still offers the complete address, so an incomplete one must leave the
        // stored value alone rather than clear it.
        Corvanta window;
        QCOMPARE(child<QLineEdit>(window, "ipLineEdit")->text(), QStringLiteral("192.168.7.31"));
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("updateUrl");
        QTest::addColumn<bool>("demo");
        QTest::addColumn<QString>("screenshots");
        // In a row with this set, the test compares nothing else, so the other columns of such a
        // row have no effect.
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("fit");

        const QString server = QStringLiteral("http://mirror.example/corvanta/");
        QTest::newRow("nothing") << QStringList { "corvanta" } << QString() << false << QString() << false
                                 << false;
        QTest::newRow("-u URL") << QStringList { "corvanta", "-u", server } << server << false << QString()
                                << false << false;
        QTest::newRow("-u without a value")
            << QStringList { "corvanta", "-u" } << QString() << false << QString() << true << false;
        QTest::newRow("a word that is no option") << QStringList { "corvanta", "x", "-u", server }
                                                  << QString() << false << QString() << true << false;
        QTest::newRow("unknown option")
            << QStringList { "corvanta", "-x", server } << QString() << false << QString() << true << false;
        QTest::newRow("-u and demo") << QStringList { "corvanta", "-u", server, "--demo" } << server << true
                                     << QString() << false << false;
        QTest::newRow("screenshots") << QStringList { "corvanta", "--demo", "--screenshots", "/tmp/shots" }
                                     << QString() << true << QStringLiteral("/tmp/shots") << false << false;
        // This option sets two results at once, the folder and the fit flag, whereas --screenshots
        // sets the folder alone.
        QTest::newRow("fit screenshots")
            << QStringList { "corvanta", "--demo", "--fit-screenshots", "/tmp/shots" } << QString() << true
            << QStringLiteral("/tmp/shots") << false << true;
        QTest::newRow("fit screenshots without a folder")
            << QStringList { "corvanta", "--demo", "--fit-screenshots" } << QString() << true << QString()
            << true << false;
    }

    void commandLine()
    {
        QFETCH(QStringList, arguments);
        const CommandLine line = parseCommandLine(arguments);
        // QTEST compares with the column named in its second argument. A refused command line ends
        // the test here, because its remaining fields carry no promise.
        QTEST(!line.error.isEmpty(), "refused");
        if (!line.error.isEmpty())
            return;
        QTEST(line.updateUrl, "updateUrl");
        QTEST(line.demo, "demo");
        QTEST(line.screenshotDir, "screenshots");
        QTEST(line.fitScreenshots, "fit");
    }

    void startUpCheckWithoutPublisherKeyAsksNothing()
    {
        // With a key in the build the first window would be entitled to ask, so the expectation
        // below would not apply.
        if (UpdateSettings::ofThisBuild().hasPublisherKey())
            QSKIP("this build carries a publisher key");
        HttpTestServer server;
        server.setBody(QStringLiteral("versions-KV718.txt"), QByteArray());
        Corvanta window;
        window.setUpdateUrl(server.baseUrl());
        window.run();
        // A second window that has a key runs its check after this one's, from
        // the same event loop: once its request is in, this window would have
        // asked first, were it going to.
        Corvanta keyed;
        keyed.setUpdateUrl(server.baseUrl());
        keyed.setUpdateSettings(keyedUpdateSettings());
        keyed.run();
        // The macro keeps the event loop running while it waits, which is what lets both windows'
        // start-up checks take place.
        QTRY_VERIFY(!server.requested.isEmpty());
        // Nothing the server sends could be verified, so nothing is fetched, and
        // the silent check has nothing to say.
        QCOMPARE(server.requested.count(QStringLiteral("versions-KV718.txt")), 1);
        // The first 15 characters of the label are cut off, and only the rest is compared.
        QCOMPARE(child<QLabel>(window, "activityLabel")->text().mid(15), QStringLiteral("Ready."));
    }

    void startUpCheckAsksOnceTheEventLoopRuns()
    {
        HttpTestServer server;
        server.setBody(QStringLiteral("versions-KV718.txt"), QByteArray());
        Corvanta window;
        window.setUpdateUrl(server.baseUrl());
        window.setUpdateSettings(keyedUpdateSettings());
        window.run();
        // This must come before QTRY_VERIFY, which processes events. An empty list right after
        // run() shows that the check is deferred to the event loop and does not hold up the start.
        QCOMPARE(server.requested, QStringList());
        QCOMPARE(child<QLabel>(window, "activityLabel")->text().mid(15), QStringLiteral("Ready."));
        QTRY_VERIFY(!server.requested.isEmpty());
        QCOMPARE(server.requested.first(), QStringLiteral("versions-KV718.txt"));
    }

    void closingDuringAStalledStartUpCheckEndsTheProgram()
    {
        HttpTestServer server;
        // The request arrives but its reply is held back, so the check is still under way when the
        // window is closed.
        server.stallOn(QStringLiteral("versions-KV718.txt"));
        QElapsedTimer clock;
        bool gaveUp = false;
        bool pagesLocked = false;
        {
            Corvanta window;
            window.setUpdateUrl(server.baseUrl());
            window.setUpdateSettings(keyedUpdateSettings());
            window.setFolder(PageHost::Folder::Report, QStringLiteral("/data/closing"));
            QTimer closer;
            connect(&closer, &QTimer::timeout, &window, [&] {
                // The timer polls every 10 ms and does nothing until the request is in; closing
                // earlier would not test a check in progress.
                if (server.requested.isEmpty())
                    return;
                // The state is recorded here and verified after the loop, since a failed check
                // inside this lambda would leave the lambda but not the test.
                pagesLocked = !child<QTabWidget>(window, "mainTabWidget")->isEnabled();
                closer.stop();
                clock.start();
                window.close();
            });
            closer.start(10);
            window.run();
            // Ends a program that outlived its window, so the test can report it.
            QTimer::singleShot(10000, &window, [&] {
                gaveUp = true;
                QApplication::exit(1);
            });
            QCOMPARE(QApplication::exec(), 0);
        }
        QVERIFY(!gaveUp);
        QVERIFY(!pagesLocked);
        // The clock started just before close() and is read after the window's scope has ended, so
        // the limit of 2000 ms covers leaving the event loop and destroying the window.
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        // Reading the store directly shows that closing during the check still saved the folder.
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Kestrum", "Corvanta");
        QCOMPARE(settings.value("reportDialogDirName").toString(), QStringLiteral("/data/closing"));
    }

    void ipAddressDecidesConnect_data()
    {
        QTest::addColumn<bool>("darkTheme");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("connectEnabled");
        QTest::addColumn<QString>("styleSheet");

        // A complete address leaves the style sheet empty; otherwise the field gets a background
        // colour that depends on the theme.
        QTest::newRow("complete") << true << "192.168.1.20" << true << "";
        QTest::newRow("three parts, dark") << true << "192.168.1" << false << "background-color:#800";
        QTest::newRow("three parts, light") << false << "192.168.1" << false << "background-color:#ffc";
        QTest::newRow("part over 255") << true << "192.168.1.256" << false << "background-color:#800";
        QTest::newRow("empty") << false << "" << false << "background-color:#ffc";
    }

    void ipAddressDecidesConnect()
    {
        QFETCH(bool, darkTheme);
        QFETCH(QString, address);
        {
            // The inner scope ends the QSettings object, which writes the value out before the
            // window is constructed and reads it.
            QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Kestrum", "Corvanta");
            settings.setValue("useDarkTheme", darkTheme);
        }
        Corvanta window;
        child<QRadioButton>(window, "connectEthernetRadioButton")->setChecked(true);
        auto* ip = child<QLineEdit>(window, "ipLineEdit");
        // QLineEdit signals a change only when the text differs. Without this first address, the
        // "empty" row could set an empty field to empty and the window would not react.
        ip->setText(QStringLiteral("1.1.1.1"));
        ip->setText(address);
        QTEST(child<QPushButton>(window, "connectPushButton")->isEnabled(), "connectEnabled");
        QTEST(ip->styleSheet(), "styleSheet");
    }

    void ipValidatorRefusesImpossibleCharacters()
    {
        Corvanta window;
        child<QRadioButton>(window, "connectEthernetRadioButton")->setChecked(true);
        auto* ip = child<QLineEdit>(window, "ipLineEdit");
        // Key presses pass through the validator, which setText() would bypass. The "a" and the
        // "x" are refused one by one while the other keys are accepted, leaving 10.0.0.7.
        QTest::keyClicks(ip, QStringLiteral("10.a0.0.x7"));
        QCOMPARE(ip->text(), QStringLiteral("10.0.0.7"));
        QVERIFY(child<QPushButton>(window, "connectPushButton")->isEnabled());
    }
};

// These tests create widgets, so they need the QApplication that this macro sets up.
QTEST_MAIN(WindowStartTest)
#include "window_start_test.moc"
