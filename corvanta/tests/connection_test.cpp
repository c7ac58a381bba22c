// The window against the simulated printer over loopback TCP: connecting,
// the heartbeat, failures, and completions that arrive after a tab change.
#include "fake_usb_tree.h"
#include "simulated_window.h"

#include <printersim/simulator.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

namespace {

// Whether the printer received a request whose text contains `needle`.
bool received(const printersim::Simulator& sim, const std::string& needle)
{
    // Plain substring search over the simulator's journal, which starts empty again after
    // clearJournal(). An empty needle matches the first request there is; an empty journal gives
    // false.
    for (const printersim::Request& request : sim.requests())
        if (request.text.find(needle) != std::string::npos)
            return true;
    return false;
}

// A page of the test's own making: it reads one key set when shown and
// records what the window's dispatch lets it see.
struct ProbePage {
    QWidget* widget = nullptr;
    // Points at the window's own store, not at a copy, so a refresh sees what the window holds at
    // that moment.
    Kestrum::KeyValStore* keySet = nullptr;
    std::string watchedKey;
    // The size is the number of refreshes the page was given, and an empty list means it was never
    // refreshed.
    QStringList seen; // the watched value at every refresh
};

} // namespace

// Qt Test calls init() and cleanup() around each test and each data row, so every case starts with
// a newly opened window that is not yet connected. Work with the printer is asynchronous: the
// tests start an action, wait with the QTRY macros until requestsOutstanding() is back to 0 or a
// state is reached, and only then compare the window with the simulator's settings and journal.
class ConnectionTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before the first init(), so the temporary settings are in place when the first
    // window opens.
    void initTestCase() { useTemporarySettings(); }

    void init()
    {
        openWindow(w);
        window = w.window.get();
        child<QCheckBox>(*window, "statusCheckBox")->setChecked(true); // keep every log line
    }

    void cleanup()
    {
        // The window has to close before the probes are cleared: the routines given to addPage()
        // hold raw pointers to them, and a late answer would otherwise write into a freed probe.
        w.close();
        window = nullptr;
        probes.clear();
    }

    void connectingUnlocksThePages()
    {
        ProbePage& identity
            = addProbe("identityProbe", window->keySetsForPages().identityMap, "id-model-name");
        // The spin box must exist before connecting, because the limits arrive after the
        // connection. The known starting range is expected to be replaced by the printer's minimum
        // and maximum.
        auto* spinBox = ensureSpinBox("printheadPowerSpinBox");
        spinBox->setRange(-1000, 1000);

        connectWindow(w);

        auto* tabs = child<QTabWidget>(*window, "mainTabWidget");
        QVERIFY(tabs->isTabEnabled(tabs->indexOf(identity.widget)));
        QCOMPARE(child<QPushButton>(*window, "connectPushButton")->text(), QStringLiteral("&Disconnect"));
        QVERIFY(child<QPushButton>(*window, "connectPushButton")->isEnabled());
        const QTextBlock connectedLine = findLogLine(*window, QStringLiteral("Connected"));
        QVERIFY(connectedLine.isValid());
        const QColor green = connectedLine.begin().fragment().charFormat().foreground().color();
        // Tests for the dominant channel instead of one exact shade: (0, 128, 0) passes, while
        // black fails because 0 > 0 is false.
        QVERIFY(green.green() > green.red() && green.green() > green.blue());

        // The identity read that follows the connection, and the limits.
        QTRY_COMPARE(window->requestsOutstanding(), 0);
        QCOMPARE(window->keySetsForPages().identityMap["id-model-name"], w.sim().setting("id-model-name"));
        // Two empty strings would also have compared equal above, so the printer's setting must be
        // shown to have a value.
        QVERIFY(!w.sim().setting("id-model-name").empty());
        const Kestrum::SettingLimits limits = window->keySetsForPages().limitsMap["delta-print-power"];
        // std::stoi throws on an empty string, so both limits are checked before they are
        // converted.
        QVERIFY(!limits.minValue.empty() && !limits.maxValue.empty());
        QCOMPARE(spinBox->minimum(), std::stoi(limits.minValue));
        QCOMPARE(spinBox->maximum(), std::stoi(limits.maxValue));

        // Showing the page reads it and refreshes it from the printer's answer.
        tabs->setCurrentWidget(identity.widget);
        // The answer comes through the event loop, so the wait for one entry also keeps at(0) from
        // reading an empty list.
        QTRY_COMPARE(identity.seen.size(), 1);
        QCOMPARE(identity.seen.at(0), QString::fromStdString(w.sim().setting("id-model-name")));
    }

    // The keyboard alone: Enter in the address connects, and after Connect,
    // Refresh and Save the focus is back where the user was (Connect turned
    // Disconnect), so Ctrl+Tab and Ctrl+Shift+Tab still go through the pages.
    void keyboardKeepsWorkingAfterEachAction_data()
    {
        QTest::addColumn<QString>("action"); // a setup page button, or how to connect
        // Object name of the widget that must hold the focus once the action and its requests are
        // over.
        QTest::addColumn<QString>("focusAfter");
        QTest::newRow("Enter in the address") << "Enter"
                                              << "connectPushButton";
        QTest::newRow("Connect") << "connectPushButton"
                                 << "connectPushButton";
        QTest::newRow("Refresh") << "refreshSetupPushButton"
                                 << "refreshSetupPushButton";
        QTest::newRow("Save") << "saveSetupPushButton"
                              << "saveSetupPushButton";
    }

    void keyboardKeepsWorkingAfterEachAction()
    {
        QFETCH(QString, action);
        QFETCH(QString, focusAfter);
        window->show();
        // Qt gives keyboard focus only in the active window; without this wait
        // QApplication::focusWidget() could still be null when the first key is sent.
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto* tabs = child<QTabWidget>(*window, "mainTabWidget");
        auto* ip = child<QLineEdit>(*window, "ipLineEdit");
        child<QRadioButton>(*window, "connectEthernetRadioButton")->setChecked(true);
        ip->setText(w.printer->address());
        // Keys go where the focus is, as they do for the user.
        const auto press = [](QWidget* widget, Qt::Key key) {
            // The key goes to whichever widget really took the focus, so a widget that refuses it
            // is not typed into by mistake.
            widget->setFocus();
            QTest::keyClick(QApplication::focusWidget(), key);
        };
        if (action == "Enter")
            press(ip, Qt::Key_Return);
        else
            press(child<QPushButton>(*window, "connectPushButton"), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(window->isConnected(), 10000);
        QTRY_COMPARE(window->requestsOutstanding(), 0);

        // Index of the page from which Ctrl+Tab sets out: 0, the Connection tab, for the two ways
        // to connect, and the setup tab's index for Refresh and Save. If that index were 3, the
        // checks below would expect 4 and then 3 again.
        int from = 0;
        // Only the Refresh and Save rows end this way; "Enter" and "connectPushButton" skip the
        // block, as their action is already done.
        if (action.endsWith("SetupPushButton")) {
            tabs->setCurrentWidget(child<QWidget>(*window, "setupTab"));
            QTRY_COMPARE(window->requestsOutstanding(), 0);
            // Taken once the requests started by showing the page are finished, so that the
            // button's own request is the next one out.
            from = tabs->currentIndex();
            auto* button = child<QPushButton>(*window, qPrintable(action));
            press(button, Qt::Key_Space);
            // Checked at once and not with a QTRY macro: running the event loop here could let the
            // answer in and enable the button again.
            QVERIFY(!button->isEnabled()); // its request is out
            QTRY_COMPARE(window->requestsOutstanding(), 0);
        }
        QTRY_COMPARE(QApplication::focusWidget(), child<QWidget>(*window, qPrintable(focusAfter)));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(tabs->currentIndex(), from + 1);
        QTRY_COMPARE(window->requestsOutstanding(), 0);
        // The page just shown must have taken the focus, or there would be no widget to send the
        // next key to.
        QVERIFY(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(tabs->currentIndex(), from);
        QTRY_COMPARE(window->requestsOutstanding(), 0);
        // Outside the pages as well: the status area, the log.
        auto* status = child<QWidget>(*window, "statusCheckBox");
        // Guards the premise of this last part: inside the tab widget, the key would reach it
        // through its own children and prove nothing new.
        QVERIFY(!tabs->isAncestorOf(status));
        status->setFocus();
        QCOMPARE(QApplication::focusWidget(), status);
        QTest::keyClick(status, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(tabs->currentIndex(), from + 1);
    }

    void aFailedExchangeDisconnectsInRed()
    {
        connectWindow(w);
        w.sim().injectFault(printersim::Fault::DropInText);

        // The test sends nothing itself after the fault is set; the window's own next exchange has
        // to run into it. The limit is 15 seconds because the default of the QTRY macros is 5.
        QTRY_VERIFY_WITH_TIMEOUT(!window->isConnected(), 15000);
        QCOMPARE(child<QPushButton>(*window, "connectPushButton")->text(), QStringLiteral("&Connect"));
        QVERIFY(child<QLineEdit>(*window, "ipLineEdit")->isEnabled());
        const QTextBlock line = findLogLine(*window, QStringLiteral("Disconnected"));
        QVERIFY(line.isValid());
        QCOMPARE(line.begin().fragment().charFormat().foreground().color(), QColor(Qt::red));
    }

    // Lost while the Connection tab is shown, after a visit to a page: the
    // window notices, and the error the printer held is no longer shown.
    void aPrinterLostOnTheConnectionTabIsNoticed()
    {
        // Set before connecting so that the window has an error to show. Without it, the empty
        // field checked at the end could mean that it was never filled.
        w.sim().setErrorRecord("1005\tNo card\tThere is no card.\ttrue\ttrue");
        connectWindow(w);
        auto* tabs = child<QTabWidget>(*window, "mainTabWidget");
        tabs->setCurrentIndex(1);
        QTRY_COMPARE(window->requestsOutstanding(), 0);
        tabs->setCurrentIndex(0);
        // Waits until the error is really displayed; stopping the printer earlier would leave
        // nothing to clear.
        QTRY_VERIFY(!child<QLineEdit>(*window, "errorCodeLineEdit")->text().isEmpty());

        w.sim().stop();
        QTRY_VERIFY_WITH_TIMEOUT(!window->isConnected(), 15000);
        QVERIFY(!child<QLabel>(*window, "connectedPrinterLabel")->text().startsWith("Connected"));
        QCOMPARE(child<QLineEdit>(*window, "errorCodeLineEdit")->text(), QString());
        const QTextBlock line = findLogLine(*window, QStringLiteral("Disconnected"));
        QVERIFY(line.isValid());
        QCOMPARE(line.begin().fragment().charFormat().foreground().color(), QColor(Qt::red));
    }

    // The user's own Disconnect is no fault: said in the usual colour.
    void disconnectingIsSaidPlainly()
    {
        connectWindow(w);
        child<QPushButton>(*window, "connectPushButton")->click();
        // No waiting here: the connection must already count as ended when click() returns.
        QVERIFY(!window->isConnected());
        const QTextBlock line = findLogLine(*window, QStringLiteral("Disconnected."));
        QVERIFY(line.isValid());
        QVERIFY(line.begin().fragment().charFormat().foreground().color() != QColor(Qt::red));
        // The two texts differ only in the full stop. findLogLine() has to match whole lines for
        // this to hold, since "Disconnected." is in the log and begins with the text looked for.
        QVERIFY(!findLogLine(*window, QStringLiteral("Disconnected")).isValid());
    }

    void retryAndCancelSayHowTheyEnded_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("ended");
        QTest::newRow("retry") << "retryJobPushButton"
                               << "Asking the printer to retry the job..."
                               << "The printer retries the job.";
        QTest::newRow("cancel") << "cancelJobPushButton"
                                << "Asking the printer to cancel the job..."
                                << "The job is cancelled.";
    }

    void retryAndCancelSayHowTheyEnded()
    {
        QFETCH(QString, button);
        // The error record must be there before the page is shown, as it is what makes the retry
        // and cancel buttons available.
        w.sim().setErrorRecord("2\tCard jam\tRemove the card.\ttrue\ttrue");
        connectWindow(w);
        child<QTabWidget>(*window, "mainTabWidget")->setCurrentIndex(1);
        auto* clear = child<QPushButton>(*window, qPrintable(button));
        // click() does nothing on a disabled button, so the test waits until the window has learnt
        // of the error.
        QTRY_VERIFY(clear->isEnabled());
        clear->click();
        QFETCH(QString, asked);
        QFETCH(QString, ended);
        // The closing line is waited for first; the line announcing the request comes before it,
        // so a single look is then enough.
        QTRY_VERIFY(findLogLine(*window, ended).isValid());
        QVERIFY(findLogLine(*window, asked).isValid());
        // The log alone would not prove that the command arrived. The simulator's record is empty
        // only if the printer itself cleared the error.
        QCOMPARE(w.sim().errorRecord(), std::string());
    }

    void aFailedConnectEndsOnce()
    {
        // The printer answers nothing usable, so Connect fails.
        w.sim().injectFault(printersim::Fault::DropInText, -1);
        // Counts only emissions after this point, so a scan started when the window opened is not
        // included in the one expected below.
        QSignalSpy scans(&window->printerRequests(), &PrinterRequests::requestGetUsbPrinterInfos);
        child<QRadioButton>(*window, "connectEthernetRadioButton")->setChecked(true);
        child<QLineEdit>(*window, "ipLineEdit")->setText(w.printer->address());
        child<QPushButton>(*window, "connectPushButton")->click();
        // isConnected() is false before the click as well, so on its own it would end the wait at
        // once. The other two conditions tell that the attempt is over.
        QTRY_VERIFY_WITH_TIMEOUT(!window->isConnected() && window->requestsOutstanding() == 0
                && child<QLineEdit>(*window, "ipLineEdit")->isEnabled(),
            15000);

        // A connection that never came about is not reported as ended.
        const QStringList lines = logLines(*window);
        QCOMPARE(lines.count(QStringLiteral("Disconnected")), 0);
        // Each line may occur once in the whole log; the same failure reported twice would give a
        // count of 2.
        for (const QString& line : lines)
            QVERIFY2(lines.count(line) == 1, qPrintable(line));
        QCOMPARE(scans.count(), 1);
        QCOMPARE(child<QPushButton>(*window, "connectPushButton")->text(), QStringLiteral("&Connect"));
    }

    void requestsNameThePrinterChosenAtConnect()
    {
        if (!Kestrum::FakeUsbTree::worksHere())
            QSKIP("Simulated USB printers cannot be attached on this platform.");
        // Declared before the simulators, so it is destroyed after them.
        Kestrum::FakeUsbTree tree;
        printersim::Options options;
        options.tcp = false;
        options.pty = true;
        printersim::Simulator first(options);
        printersim::Simulator second(options);
        std::string reason;
        // Both simulators are started before the tree is given their pty paths.
        QVERIFY2(first.start(&reason), reason.c_str());
        QVERIFY2(second.start(&reason), reason.c_str());
        first.setSetting("id-printer-serial", "FIRST0001");
        second.setSetting("id-printer-serial", "SECOND002");
        tree.addPrinter("lp0", "1-1", KESTRUM_USB_VENDOR_ID, first.ptyPath());
        tree.addPrinter("lp1", "1-2", KESTRUM_USB_VENDOR_ID, second.ptyPath());
        // The window goes before the printers it talks to, however the test ends.
        const auto closeWindowFirst = qScopeGuard([this] { w.window.reset(); });

        auto* usbList = child<QComboBox>(*window, "usbComboBox");
        child<QPushButton>(*window, "rescanUsbPushButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(usbList->count(), 2, 10000);
        child<QRadioButton>(*window, "connectUsbRadioButton")->setChecked(true);
        // Picks the second entry, lp1. The first would not tell a remembered choice from a
        // fallback to index 0.
        usbList->setCurrentIndex(1);
        child<QPushButton>(*window, "connectPushButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(window->isConnected(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(window->requestsOutstanding(), 0, 10000);

        // Back on the Connection tab the list is scanned again; meanwhile and
        // afterwards the connection names the second printer.
        auto* tabs = child<QTabWidget>(*window, "mainTabWidget");
        tabs->setCurrentWidget(child<QWidget>(*window, "commandsTab"));
        tabs->setCurrentIndex(0);
        QCOMPARE(window->currentPrinterName(),
            QString::fromStdString((tree.root / "dev" / "usb" / "lp1").string()));
        QTRY_COMPARE_WITH_TIMEOUT(usbList->count(), 2, 10000);
        // The rescan fills the list again, and the selection must come back to the connected
        // printer instead of the first entry.
        QCOMPARE(usbList->currentIndex(), 1);
        QVERIFY(
            child<QLabel>(*window, "connectedPrinterLabel")->text().contains(QStringLiteral("SECOND002")));

        tabs->setCurrentWidget(child<QWidget>(*window, "setupTab"));
        QTRY_COMPARE_WITH_TIMEOUT(window->requestsOutstanding(), 0, 10000);
        tabs->setCurrentWidget(child<QWidget>(*window, "commandsTab"));
        // Has to exist before the click: a modal box blocks click() until somebody answers it.
        MessageBoxAnswerer yes(QMessageBox::Yes);
        child<QPushButton>(*window, "powerDownPushButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(received(second, "power-down"), 10000);
        // The button is enabled again once the request is finished, so the checks below look at a
        // settled window.
        QTRY_VERIFY(child<QPushButton>(*window, "powerDownPushButton")->isEnabled());

        QVERIFY(received(second, "delta-print-power"));
        // Neither journal was cleared, so these two checks cover the whole test, from the scans
        // and the connection to the power-down.
        QVERIFY(!received(first, "power-down"));
        QVERIFY(!received(first, "delta-print-power"));
        QVERIFY(window->isConnected());

        // A rescan that finds no printer at all while connected: Ethernet is
        // not forced on the connection, which still names the second printer.
        std::filesystem::remove(tree.root / "sys" / "class" / "usbmisc" / "lp0");
        std::filesystem::remove(tree.root / "sys" / "class" / "usbmisc" / "lp1");
        // Only the two class entries are gone; the device paths and the simulators remain, so the
        // scan started here finds nothing while the connection can go on.
        tabs->setCurrentIndex(0);
        // Without this check the wait that follows could succeed before any scan had begun.
        QVERIFY(window->isUsbScanRunning());
        QTRY_VERIFY_WITH_TIMEOUT(!window->isUsbScanRunning(), 10000);
        QCOMPARE(usbList->count(), 0);
        QVERIFY(child<QRadioButton>(*window, "connectUsbRadioButton")->isChecked());
        QCOMPARE(window->currentPrinterName(),
            QString::fromStdString((tree.root / "dev" / "usb" / "lp1").string()));
        QVERIFY(!window->connectedOverEthernet());
    }

    void heartbeatNeverHasTwoReadsOut()
    {
        connectWindow(w);
        // The printer stops answering; the worker waits for its reply timeout
        // while the heartbeat keeps ticking every two seconds.
        w.sim().clearJournal();
        w.sim().injectFault(printersim::Fault::NoReply);

        QTRY_VERIFY_WITH_TIMEOUT(!window->isConnected(), 30000);
        QTRY_COMPARE(window->requestsOutstanding(), 0);
        // The journal was emptied just before the fault, so the one request is the read left
        // unanswered. If ticks at 2, 4 and 6 seconds each sent a read, the count would be 3.
        QCOMPARE(w.sim().requests().size(), std::size_t(1));
    }

    void refreshWaitsWhileTheVisiblePagesSetIsOut()
    {
        KeySets& sets = window->keySetsForPages();
        // The two probes watch different key sets, so the first page's answer brings nothing that
        // the second page shows.
        ProbePage& first = addProbe("firstProbe", sets.encodingMap, "encoding-start");
        ProbePage& second = addProbe("secondProbe", sets.statisticsMap, "stats-total-cards");
        connectWindow(w);
        // Planted after connecting: a refresh made before the statistics arrive records "stale"
        // and fails the comparison below.
        sets.statisticsMap["stats-total-cards"] = "stale";

        // Slow replies: the first page's answer arrives while the second
        // page's read is still with the worker.
        w.sim().injectFault(printersim::Fault::Trickle, -1);
        auto* tabs = child<QTabWidget>(*window, "mainTabWidget");
        tabs->setCurrentWidget(first.widget);
        // No event loop runs between the two switches, so the first page is already hidden when
        // its answer comes in.
        tabs->setCurrentWidget(second.widget);
        QTRY_VERIFY_WITH_TIMEOUT(!second.seen.isEmpty(), 30000);
        w.sim().injectFault(printersim::Fault::None);
        QTRY_COMPARE_WITH_TIMEOUT(window->requestsOutstanding(), 0, 30000);

        const QString expected = QString::fromStdString(w.sim().setting("stats-total-cards"));
        QVERIFY(!expected.isEmpty());
        // Looks at every refresh, not just the last: a list of "stale" followed by the right value
        // fails at its first entry. Repeated refreshes with the right value are allowed.
        for (const QString& value : second.seen)
            QCOMPARE(value, expected);
        QVERIFY(first.seen.isEmpty());
    }

    void heartbeatResumesAfterLeavingAPolledPage()
    {
        KeySets& sets = window->keySetsForPages();
        // The last argument sets polledByHeartbeat, so the heartbeat reads this page's key set
        // while the page is shown.
        ProbePage& polled = addProbe("polledProbe", sets.sensorsMap, "sensor-adc-dye", true);
        ProbePage& other = addProbe("otherProbe", sets.encodingMap, "encoding-start");
        connectWindow(w);

        auto* tabs = child<QTabWidget>(*window, "mainTabWidget");
        tabs->setCurrentWidget(polled.widget);
        // The read made on showing the page must be over, so that the pending state awaited next
        // belongs to a heartbeat.
        QTRY_COMPARE(window->requestsOutstanding(), 0);
        // Hold the next heartbeat read of the polled page with the worker, then leave the page.
        w.sim().injectFault(printersim::Fault::Trickle, -1);
        QTRY_VERIFY_WITH_TIMEOUT(window->isHeartbeatPending(), 5000);
        tabs->setCurrentWidget(other.widget);
        w.sim().injectFault(printersim::Fault::None);

        // The pending flag must clear although the page that the read was for is no longer
        // visible; if it stayed set, no further heartbeat would go out.
        QTRY_VERIFY_WITH_TIMEOUT(!window->isHeartbeatPending(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(window->requestsOutstanding(), 0, 30000);
        // Cleared with nothing outstanding, and the test starts no request after this, so whatever
        // appears in the journal is a new heartbeat. Five seconds leave room for two ticks.
        w.sim().clearJournal();
        // The heartbeat goes on with error reads on the other page.
        QTRY_VERIFY_WITH_TIMEOUT(!w.sim().requests().empty(), 5000);
        QVERIFY(window->isConnected());
    }

private:
    // Needs an open window, so it can be called only between init() and cleanup(). The returned
    // reference stays valid until cleanup(), even when more probes are added, because each one has
    // its own heap allocation.
    ProbePage& addProbe(const char* name, Kestrum::KeyValStore& keySet, std::string key, bool polled = false)
    {
        probes.push_back(std::make_unique<ProbePage>());
        ProbePage* probe = probes.back().get();
        probe->widget = new QWidget;
        probe->widget->setObjectName(QLatin1String(name));
        probe->keySet = &keySet;
        probe->watchedKey = std::move(key);
        Corvanta* host = window;
        Corvanta::PageRoutines routines;
        routines.keySet = &keySet;
        // Only starts the read, for the printer that is current at that moment; the values land in
        // the shared key set later, and update then records them.
        routines.read = [host, probe] {
            host->printerRequests().readSettings(host->currentPrinterName(), probe->keySet);
        };
        routines.update
            = [probe] { probe->seen << QString::fromStdString((*probe->keySet)[probe->watchedKey]); };
        routines.polledByHeartbeat = polled;
        window->addPage(probe->widget, QLatin1String(name), routines);
        return *probe;
    }

    // Returns the window's spin box of that name, or makes one. The new box is a child of the
    // window, which lets a lookup by object name find it and deletes it together with the window.
    QSpinBox* ensureSpinBox(const char* name)
    {
        auto* spinBox = child<QSpinBox>(*window, name);
        if (!spinBox) {
            spinBox = new QSpinBox(window);
            spinBox->setObjectName(QLatin1String(name));
        }
        return spinBox;
    }

    SimulatedWindow w;
    // Does not own the window; w does, so this pointer must not be used after w.close().
    Corvanta* window = nullptr; // w's window, while a test runs
    std::vector<std::unique_ptr<ProbePage>> probes;
};

// Provides main() with the QApplication that the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(ConnectionTest)
#include "connection_test.moc"
