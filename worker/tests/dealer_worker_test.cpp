// The dealer worker's WiFi procedures against the simulated printer, whose
// WiFi state changes over time. The printer steps through its states every
// StepMs, and the worker's waits give up after WaitLimitMs instead of 20 s and
// poll every 50 ms instead of 500 ms, so that each case lasts about as long as
// the printer takes, not as long as the window would be willing to wait.
#include "dealer_worker.h"
#include "simulated_printer.h"
#include "worker_on_thread.h"

#include <printersim/printer_model.h>
#include <printersim/wifi.h>

#include <QElapsedTimer>
#include <QtTest>

#include <atomic>

using Kestrum::KeyValStore;

Q_DECLARE_METATYPE(KeyValStore*)
Q_DECLARE_METATYPE(std::string)

namespace {

constexpr int StepMs = 150;
constexpr int WaitLimitMs = 2500;

class QuickDealerWorker : public DealerWorker {
public:
    std::atomic<int> waitLimitMs { WaitLimitMs }; // set by the test before a request

protected:
    int wifiWaitLimitMs() const override { return waitLimitMs; }
    unsigned long wifiPollPauseMs() const override { return 50; }
};

std::string hex(const char* text)
{
    return printersim::hexEncode(text);
}

// The network page's orders: join with a password, join a hidden network, leave.
std::string joinOrder(const char* ssid, const char* password)
{
    return hex(ssid) + "," + hex(password);
}

std::string hiddenJoinOrder(const char* ssid, const char* password)
{
    return joinOrder(ssid, password) + "," + hex("hidden");
}

// The network page's key set, as it travels with a join or leave.
KeyValStore networkKeySet(const std::string& order)
{
    return { { "wifi-network", order }, { "wifi-connection-status", "" }, { "wifi-ip", "" },
        { "wifi-enable", "" } };
}

// The one line a procedure ends with when the printer never reached the
// state asked for.
const QString joinTimedOut = QStringLiteral(
    "WiFi timed out. The printer did not report the network ready; check the network name and password and "
    "try again.");

} // namespace

class Requests : public QObject {
    Q_OBJECT

signals:
    void connectToWifi(QString name, KeyValStore* wifiMap);
    void disconnectFromWifi(QString name, KeyValStore* wifiMap);
};

class DealerWorkerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<KeyValStore*>("Kestrum::KeyValStore *"); }
    void init();
    void cleanup();

    void joiningWithNoNetworkSkipsTheDisconnectWait();
    void joiningHiddenNetwork_data();
    void joiningHiddenNetwork();
    void printerNeverReadyTimesOutThenReadsAgain();
    void waitEndingAtItsLimitIsATimeout();
    void statusWithoutCommaIsNotReported();
    void leaving_data();
    void leaving();
    void leavingThatTimesOutSaysSoOnce();
    void unreachablePrinterEndsAtOnce();

private:
    void startPrinter(bool neverReady = false);
    void forgetJoinedNetwork();
    // Requests the printer received of each kind ("get", "set"), oldest first.
    QStringList journalKinds();
    QStringList statuses() const { return worker->log.texts("wifiStatusUpdate"); }
    QStringList errorLines() const { return worker->log.texts("workErrorMessage"); }
    QStringList logLines() const { return worker->log.texts("workLogMessage"); }
    bool completed(int timeoutMs = 15000)
    {
        return worker->log.waitFor("connectToWifiCompleted", 1, timeoutMs);
    }
    QVariantList completion() const { return worker->log.find("connectToWifiCompleted")->args; }

    std::unique_ptr<SimulatedPrinter> printer;
    std::unique_ptr<WorkerOnThread<QuickDealerWorker>> worker;
    Requests requests;
    QString name;
    KeyValStore wifiMap;
};

void DealerWorkerTest::init()
{
    worker = std::make_unique<WorkerOnThread<QuickDealerWorker>>();
    DealerWorker* dealer = worker->worker;
    worker->log.record(dealer, &DealerWorker::wifiStatusUpdate, "wifiStatusUpdate");
    worker->log.record(dealer, &DealerWorker::connectToWifiCompleted, "connectToWifiCompleted");
    connect(&requests, &Requests::connectToWifi, dealer, &DealerWorker::connectToWifi);
    connect(&requests, &Requests::disconnectFromWifi, dealer, &DealerWorker::disconnectFromWifi);
}

void DealerWorkerTest::cleanup()
{
    worker.reset();
    printer.reset();
}

void DealerWorkerTest::startPrinter(bool neverReady)
{
    printersim::Options options;
    options.wifiStepDuration = std::chrono::milliseconds(StepMs);
    options.wifiNeverReady = neverReady;
    printer = std::make_unique<SimulatedPrinter>();
    QString error;
    QVERIFY2(printer->start(options, &error), qPrintable(error));
    name = printer->name(PrinterLink::Network);
    // The printer comes up joined to "Workshop".
    QCOMPARE(printer->simulator().setting("wifi-network"), hex("Workshop"));
}

void DealerWorkerTest::forgetJoinedNetwork()
{
    printer->simulator().withModel([](printersim::PrinterModel& model) {
        model.wifi.joinedSsid.clear();
        printersim::publishWifiSettings(model);
    });
    QCOMPARE(printer->simulator().setting("wifi-network"), std::string());
}

QStringList DealerWorkerTest::journalKinds()
{
    QStringList kinds;
    for (const printersim::Request& request : printer->simulator().requests()) {
        const QString text = QString::fromStdString(request.text);
        kinds << (text.contains("<set") ? "set" : text.contains("<get") ? "get" : "other");
    }
    return kinds;
}

void DealerWorkerTest::joiningWithNoNetworkSkipsTheDisconnectWait()
{
    startPrinter();
    forgetJoinedNetwork();
    wifiMap = networkKeySet(joinOrder("Front Office", "reception2024"));
    emit requests.connectToWifi(name, &wifiMap);
    QVERIFY(completed());

    QCOMPARE(completion(), (QVariantList { true, QString() }));
    const QStringList seen = statuses();
    QVERIFY2(!seen.contains("disconnecting") && !seen.contains("idle"), qPrintable(seen.join(' ')));
    QCOMPARE(seen.value(seen.size() - 1), QStringLiteral("ready"));
    QCOMPARE(logLines(), (QStringList { "Waiting for WiFi...", "OK." }));
    QCOMPARE(errorLines(), QStringList());
    // The final read refreshed the caller's whole key set.
    QCOMPARE(wifiMap.at("wifi-network"), hex("Front Office"));
    QCOMPARE(wifiMap.at("wifi-connection-status"), std::string("wlan0,ready"));
    QCOMPARE(wifiMap.at("wifi-ip"), std::string("192.168.77.41"));
    QCOMPARE(wifiMap.at("wifi-enable"), std::string("true"));
    // One read of the current network, the order, then only reads.
    const QStringList kinds = journalKinds();
    QCOMPARE(kinds.mid(0, 2), (QStringList { "get", "set" }));
    QCOMPARE(kinds.count("set"), 1);
}

void DealerWorkerTest::joiningHiddenNetwork_data()
{
    QTest::addColumn<bool>("namedHidden");
    QTest::addColumn<std::string>("joined"); // hexadecimal, as the printer reports it
    QTest::addColumn<QString>("outcome");

    QTest::newRow("named as hidden") << true << hex("Back Room") << "ready";
    // Not in the visible list, so the printer does not find it, and says so.
    QTest::newRow("named as a visible network") << false << std::string() << "not-found";
}

void DealerWorkerTest::joiningHiddenNetwork()
{
    QFETCH(bool, namedHidden);
    QFETCH(std::string, joined);
    QFETCH(QString, outcome);

    startPrinter();
    wifiMap = networkKeySet(
        namedHidden ? hiddenJoinOrder("Back Room", "quiet-please") : joinOrder("Back Room", "quiet-please"));
    emit requests.connectToWifi(name, &wifiMap);
    QVERIFY(completed(WaitLimitMs * 2 + 10000));
    // The printer's "not-found" ends the wait, not the time limit: the
    // sentence below is the printer's, not the one of a wait that ran out.

    QCOMPARE(completion(), (QVariantList { true, QString() }));
    // "Workshop" was joined: it is dropped first, then the printer's own words.
    const QStringList seen = statuses();
    QCOMPARE(seen.mid(0, 2), (QStringList { "disconnecting", "idle" }));
    QCOMPARE(seen.value(seen.size() - 1), outcome);
    if (outcome == "ready") {
        QCOMPARE(logLines(), (QStringList { "Waiting for WiFi...", "OK." }));
        QCOMPARE(errorLines(), QStringList());
    } else {
        QCOMPARE(logLines(), QStringList { "Waiting for WiFi..." });
        QCOMPARE(errorLines(),
            QStringList { "The printer could not join the WiFi network: it found no network of that name. Check "
                          "the name (a hidden network is joined with \"hidden\") and that the network is in "
                          "range." });
    }
    QCOMPARE(wifiMap.at("wifi-network"), joined);
    QCOMPARE(printer->simulator().setting("wifi-network"), joined);
}

void DealerWorkerTest::printerNeverReadyTimesOutThenReadsAgain()
{
    startPrinter(true);
    wifiMap = networkKeySet(joinOrder("Front Office", "reception2024"));
    QElapsedTimer clock;
    clock.start();
    emit requests.connectToWifi(name, &wifiMap);
    QVERIFY(completed(WaitLimitMs * 2 + 10000));
    const qint64 took = clock.elapsed();

    QVERIFY2(took >= WaitLimitMs, qPrintable(QString::number(took)));
    QCOMPARE(completion(), (QVariantList { true, QString() }));
    QCOMPARE(statuses().value(statuses().size() - 1), QStringLiteral("associating"));

    // One line tells how it ended, after the final read and before the
    // completion; no "OK." contradicts it.
    QList<QByteArray> tail;
    for (const WorkerEvent& event : worker->log.all()) {
        if (event.signal == "workErrorMessage" || event.signal == "connectToWifiCompleted"
            || event.signal == "workLogMessage")
            tail << event.signal;
    }
    QCOMPARE(tail, (QList<QByteArray> { "workLogMessage", "workErrorMessage", "connectToWifiCompleted" }));
    QCOMPARE(logLines(), QStringList { "Waiting for WiFi..." });
    QCOMPARE(errorLines(), QStringList { joinTimedOut });
    QCOMPARE(journalKinds().constLast(), QStringLiteral("get"));
    QCOMPARE(wifiMap.at("wifi-connection-status"), std::string("wlan0,associating"));
    QCOMPARE(wifiMap.at("wifi-network"), std::string());
}

void DealerWorkerTest::waitEndingAtItsLimitIsATimeout()
{
    // With a limit of 0 both waits stop at their first look at the clock,
    // which reads exactly the limit, before the printer has dropped the old
    // network or joined the new one: both are timeouts, not successes.
    startPrinter();
    worker->worker->waitLimitMs = 0;
    wifiMap = networkKeySet(joinOrder("Front Office", "reception2024"));
    emit requests.connectToWifi(name, &wifiMap);
    QVERIFY(completed());

    QCOMPARE(errorLines(), QStringList { joinTimedOut });
    QVERIFY2(!statuses().contains("idle"), qPrintable(statuses().join(' ')));
    QCOMPARE(logLines(), QStringList { "Waiting for WiFi..." });
    QCOMPARE(completion(), (QVariantList { true, QString() }));
}

void DealerWorkerTest::statusWithoutCommaIsNotReported()
{
    startPrinter();
    forgetJoinedNetwork();
    // No order in progress, so the printer keeps reporting what it is given.
    printer->simulator().setSetting("wifi-connection-status", "offline");
    wifiMap = networkKeySet(std::string()); // an empty order changes nothing
    emit requests.connectToWifi(name, &wifiMap);

    // Let a few polls see the status without a comma, then become ready.
    QTRY_VERIFY_WITH_TIMEOUT(journalKinds().count("get") >= 4, WaitLimitMs / 2);
    printer->simulator().setSetting("wifi-connection-status", "wlan0,ready");
    QVERIFY(completed());

    QCOMPARE(statuses(), QStringList { "ready" });
    QCOMPARE(errorLines(), QStringList());
    QCOMPARE(completion(), (QVariantList { true, QString() }));
}

void DealerWorkerTest::leaving_data()
{
    QTest::addColumn<bool>("wasJoined");
    QTest::newRow("joined network") << true;
    QTest::newRow("no network joined") << false;
}

void DealerWorkerTest::leaving()
{
    QFETCH(bool, wasJoined);
    startPrinter();
    if (!wasJoined)
        forgetJoinedNetwork();
    wifiMap = networkKeySet(",");
    emit requests.disconnectFromWifi(name, &wifiMap);
    QVERIFY(completed());

    QCOMPARE(completion(), (QVariantList { true, QString() }));
    QCOMPARE(statuses(), QStringList { "disconnecting" });
    QCOMPARE(errorLines(), QStringList());
    QCOMPARE(logLines(), (QStringList { "Waiting for WiFi...", "OK." }));
    QCOMPARE(wifiMap.at("wifi-network"), std::string());
    QCOMPARE(wifiMap.at("wifi-connection-status"), std::string("wlan0,idle"));
    // The order, the polls until the network is gone, the final read. With
    // nothing joined the printer's answer to the order already reports no
    // network, so the wait returns without polling.
    const QStringList kinds = journalKinds();
    if (wasJoined)
        QVERIFY2(kinds.size() >= 4 && kinds.first() == "set", qPrintable(kinds.join(' ')));
    else
        QCOMPARE(kinds, (QStringList { "set", "get" }));
}

void DealerWorkerTest::leavingThatTimesOutSaysSoOnce()
{
    // With a limit of 0 the wait gives up before the printer drops "Workshop".
    startPrinter();
    worker->worker->waitLimitMs = 0;
    wifiMap = networkKeySet(",");
    emit requests.disconnectFromWifi(name, &wifiMap);
    QVERIFY(completed());

    QCOMPARE(logLines(), QStringList { "Waiting for WiFi..." });
    QCOMPARE(errorLines(),
        QStringList {
            "WiFi timed out. The printer still reports the network joined; try again, or restart the "
            "printer." });
    QCOMPARE(completion(), (QVariantList { true, QString() }));
}

void DealerWorkerTest::unreachablePrinterEndsAtOnce()
{
    startPrinter();
    printer->simulator().stop();
    wifiMap = networkKeySet(joinOrder("Front Office", "reception2024"));
    emit requests.connectToWifi(name, &wifiMap);
    QVERIFY(completed());

    QCOMPARE(completion(), (QVariantList { false, QString() }));
    QCOMPARE(logLines(), QStringList());
    QCOMPARE(statuses(), QStringList());
    QCOMPARE(wifiMap.at("wifi-network"), joinOrder("Front Office", "reception2024"));
}

QTEST_GUILESS_MAIN(DealerWorkerTest)
#include "dealer_worker_test.moc"
