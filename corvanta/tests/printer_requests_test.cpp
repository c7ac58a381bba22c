// The requests object against a worker on its own thread and the simulated
// printer: every request's completion reaches the one who asked it, in the
// order asked; a key set is the worker's until its answer, and back by the
// time the answer runs; an asker gone meanwhile hears nothing and takes no
// one else's answer; a request the worker never answers holds nothing.
#include "demo_printer.h"
#include "requests/printer_requests.h"

#include "dealer_worker.h"

#include <printersim/simulator.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <functional>
#include <map>
#include <memory>

// Runs requests through a real worker thread and a simulated printer, and checks which asker hears
// which completion, in what order, and who holds a key set meanwhile. A test passes a request an
// answer, usually built by noting, which appends its label to heard. The worker does the job on
// workerThread, so tests let the event loop run through the QTRY macros before they compare heard.
// Completion signals also carry a ledger entry as their third argument, declared as a metatype
// here so that a signal spy can hand it back. init and cleanup build and tear down printer, worker
// and requests around each test row.
Q_DECLARE_METATYPE(RequestLedger::Entry)

class PrinterRequestsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DemoPrinter> printer;
    // One QThread object serves all the tests. It can be started again because cleanup waits until
    // the previous run has ended.
    QThread workerThread;
    std::unique_ptr<PrinterRequests> requests;
    QTemporaryDir dir;
    QString name;

    // What the askers heard, in the order they heard it.
    QStringList heard;
    // Lent to requests by address, so it is a member that outlives the call. One set is enough
    // because no test has two requests outstanding on it.
    Kestrum::KeyValStore settings;

    // An answer that notes `what` when it runs.
    template <typename... Values> Answer<Values...> noting(QObject* asker, const QString& what)
    {
        // The label is captured by value, since the caller's string may be gone when the answer
        // runs. The values are ignored: a request that fails still counts as answered.
        return { asker, [this, what](Values...) { heard << what; } };
    }

    using Ask = std::function<void(QObject* asker, const QString& what)>;

    // One way to ask each request that is answered to its asker.
    std::map<QString, Ask> askers()
    {
        // The lambdas capture only this and read name and requests when called. That matters
        // because Qt Test calls the data function, which builds this map, before init has created
        // them.
        return {
            { "getUsbPrinterInfos",
                [this](QObject* a, const QString& w) {
                    requests->getUsbPrinterInfos(&usbPrinters, noting<bool>(a, w));
                } },
            { "readSettings",
                [this](QObject* a, const QString& w) {
                    requests->readSettings(name, &settings, noting<bool, QString>(a, w));
                } },
            { "readSettingsWithTimeout",
                [this](QObject* a, const QString& w) {
                    requests->readSettingsWithTimeout(name, &settings, 5000, noting<bool, QString>(a, w));
                } },
            { "calibrateDyeCtrl",
                [this](QObject* a, const QString& w) {
                    requests->calibrateDyeCtrl(name, &settings, noting<bool, QString>(a, w));
                } },
            { "clearError",
                [this](QObject* a, const QString& w) {
                    requests->clearError(name, 1, noting<bool, QString>(a, w));
                } },
            { "moveCard",
                [this](QObject* a, const QString& w) {
                    requests->moveCard(
                        name, int(Kestrum::MoveCardAction::Eject), noting<bool, int, QString>(a, w));
                } },
            { "powerDown",
                [this](QObject* a, const QString& w) {
                    requests->powerDown(
                        name, int(Kestrum::PowerDownAction::Reboot), noting<bool, QString>(a, w));
                } },
            { "loadAll",
                [this](QObject* a, const QString& w) {
                    requests->loadAll(name, int(Kestrum::Store::Shipped), noting<bool, QString>(a, w));
                } },
            { "sendPrn",
                [this](QObject* a, const QString& w) {
                    // Nothing creates missing.prn, so this row is about a job whose file cannot be
                    // read. It must still be answered.
                    requests->sendPrn(name, dir.filePath("missing.prn"), noting<bool>(a, w));
                } },
            { "printImage",
                [this](QObject* a, const QString& w) {
                    requests->printImage(
                        name, QImage(), Worker::ImageOptions {}, QString(), noting<bool, QString>(a, w));
                } },
            { "testPrint",
                [this](QObject* a, const QString& w) {
                    requests->testPrint(name, 0, noting<bool, QString>(a, w));
                } },
            { "magWrite",
                [this](QObject* a, const QString& w) {
                    requests->magWrite(name, Worker::MagOptions {}, noting<bool, QString>(a, w));
                } },
            { "magRead",
                [this](QObject* a, const QString& w) {
                    // The eight value types have to be spelled out in the order the answer
                    // receives them, because noting cannot deduce them from the asker and the
                    // label.
                    requests->magRead(name, 0,
                        noting<bool, int, QByteArray, int, QByteArray, int, QByteArray, QString>(a, w));
                } },
            { "updateGlintmark",
                [this](QObject* a, const QString& w) {
                    requests->updateGlintmark(
                        name, 1, QByteArray("not a picture"), noting<bool, QString>(a, w));
                } },
            { "getGlintmarkPreview",
                [this](QObject* a, const QString& w) {
                    requests->getGlintmarkPreview(name, 1, noting<bool, QImage, QString>(a, w));
                } },
            { "updateSoftware",
                [this](QObject* a, const QString& w) {
                    // This request takes two answers, one for completion and one for refusal. A
                    // refusal here would note "updateSoftware refused", which differs from the
                    // row's name and fails the comparison.
                    requests->updateSoftware(
                        name, updateFile(), noting<bool, QString>(a, w), noting<>(a, w + " refused"));
                } },
            { "updateSoftware refused",
                [this](QObject* a, const QString& w) {
                    // The labels are swapped for the refusal row: only the refusal answer notes
                    // the plain row name. If the missing file were sent after all, heard would end
                    // in "updateSoftware refused sent".
                    requests->updateSoftware(name, dir.filePath("missing.bin"),
                        noting<bool, QString>(a, w + " sent"), noting<>(a, w));
                } },
            { "getReport",
                [this](QObject* a, const QString& w) {
                    requests->getReport(name, noting<bool, QByteArray, QString>(a, w));
                } },
        };
    }

    QString updateFile()
    {
        const QString path = dir.filePath("update.bin");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)
            || file.write(QByteArray("\x7fIMG id-version-system=9.9.9 ") + QByteArray(4096, '\x5a')) < 0)
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    std::vector<Kestrum::UsbPrinterInfo> usbPrinters;

private slots:
    // QSignalSpy looks up a signal's argument types at run time, so the entry type is registered
    // before the first spy is made.
    void initTestCase() { qRegisterMetaType<RequestLedger::Entry>(); }

    void init()
    {
        printer = std::make_unique<DemoPrinter>();
        QString error;
        // On failure this leaves init early, and Qt Test then skips the test function, so no test
        // runs without a printer.
        QVERIFY2(printer->start(&error), qPrintable(error));
        name = printer->address();
        requests = std::make_unique<PrinterRequests>();
        // Created without a parent, because an object with a parent cannot be moved to another
        // thread. The connection to finished below is what deletes it.
        auto* worker = new DealerWorker;
        worker->moveToThread(&workerThread);
        connect(&workerThread, &QThread::finished, worker, &QObject::deleteLater);
        requests->attach(worker);
        workerThread.start();
        heard.clear();
        // The empty value is put back for each row, so a model name found later must have come
        // from this row's read.
        settings = { { "id-model-name", std::string() } };
    }

    void cleanup()
    {
        // The thread is stopped and waited for first, so the worker is no longer running when the
        // requests object and the printer are destroyed.
        workerThread.quit();
        workerThread.wait();
        requests.reset();
        printer.reset();
    }

    void everyAnswerReachesItsAsker_data()
    {
        QTest::addColumn<QString>("request");
        for (const auto& [request, ask] : askers())
            QTest::newRow(qPrintable(request)) << request;
    }

    // A card move asked first, by someone else, is answered to that one and
    // first: each completion finds its own kind's oldest asker.
    void everyAnswerReachesItsAsker()
    {
        QFETCH(QString, request);
        QObject first;
        QObject second;
        // In the moveCard row both requests are of the same kind, so only their order tells them
        // apart: heard must be "the other asker", then "moveCard".
        askers().at("moveCard")(&first, "the other asker");
        askers().at(request)(&second, request);
        QTRY_COMPARE_WITH_TIMEOUT(heard.size(), 2, 20000);
        QCOMPARE(heard, QStringList({ "the other asker", request }));
        QCOMPARE(requests->outstanding(), 0);
    }

    void anAskerGoneHearsNothingAndTakesNoOtherAnswer()
    {
        // Held by pointer so that it can be destroyed while its report is still outstanding. No
        // completion is delivered before the wait below runs the event loop.
        auto gone = std::make_unique<QObject>();
        QObject staying;
        requests->getReport(name, noting<bool, QByteArray, QString>(gone.get(), "gone"));
        requests->getReport(name, noting<bool, QByteArray, QString>(&staying, "staying"));
        gone.reset();
        // The whole list is compared, so a "gone" heard at any point keeps it from matching and
        // the wait fails.
        QTRY_COMPARE_WITH_TIMEOUT(heard, QStringList { "staying" }, 20000);
        // A third report is answered to its own asker, not to a leftover.
        requests->getReport(name, noting<bool, QByteArray, QString>(&staying, "again"));
        QTRY_COMPARE_WITH_TIMEOUT(heard, QStringList({ "staying", "again" }), 20000);
    }

    void aKeySetIsTheWorkersUntilItsAnswer()
    {
        QObject asker;
        bool backWhenAnswered = false;
        std::string modelWhenAnswered;
        QSignalSpy completions(requests.get(), &PrinterRequests::readSettingsCompleted);
        requests->readSettings(name, &settings, { &asker, [&](bool, QString) {
                                                     // Noted inside the answer, because a check made
                                                     // after the wait could not tell whether the set came
                                                     // back before or after the answer ran.
                                                     backWhenAnswered = !requests->keySetInUse(&settings);
                                                     modelWhenAnswered = settings.at("id-model-name");
                                                 } });
        // The event loop has not run since the request, so the set must still be lent out here
        // however fast the worker is.
        QVERIFY(requests->keySetInUse(&settings));
        QCOMPARE(requests->outstanding(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(completions.count(), 1, 20000);
        QVERIFY(backWhenAnswered);
        QCOMPARE(modelWhenAnswered, printer->simulator()->setting("id-model-name"));
        QVERIFY(!requests->keySetInUse(&settings));
        // The window's dispatch hears which set was answered, after the asker.
        QCOMPARE(completions.first().at(2).value<RequestLedger::Entry>().keySet,
            static_cast<const void*>(&settings));
    }

    void theHeartbeatsReadsAreKnownAsSuch()
    {
        Kestrum::KeyValStore errors { { "error", std::string() } };
        QSignalSpy completions(requests.get(), &PrinterRequests::readErrorsCompleted);
        {
            // Requests made while this scope lives are marked as the heartbeat's. The inner braces
            // end it before the second read, which is then recorded as a page's.
            const PrinterRequests::PurposeScope beating(*requests, RequestLedger::Purpose::Heartbeat);
            requests->readErrors(name, &errors);
        }
        requests->readErrors(name, &errors);
        QVERIFY(requests->heartbeatOutstanding());
        // Both completions are awaited before the test returns, because the worker has been given
        // the address of the local errors set.
        QTRY_COMPARE_WITH_TIMEOUT(completions.count(), 2, 20000);
        QVERIFY(!requests->heartbeatOutstanding());
        QCOMPARE(int(completions.at(0).at(2).value<RequestLedger::Entry>().purpose),
            int(RequestLedger::Purpose::Heartbeat));
        QCOMPARE(int(completions.at(1).at(2).value<RequestLedger::Entry>().purpose),
            int(RequestLedger::Purpose::Page));
    }

    // The WiFi procedures answer nothing for a set without its network entry:
    // the set must not stay the worker's for good, and the next WiFi answer
    // belongs to the next WiFi request.
    void aWifiOrderWithoutItsNetworkHoldsNothing()
    {
        QObject asker;
        QSignalSpy failures(requests.get(), &PrinterRequests::workErrorMessage);
        Kestrum::KeyValStore noNetwork;
        requests->disconnectFromWifi(name, &noNetwork, noting<bool, QString>(&asker, "without network"));
        // Checked straight after the call: the set is not held even before the worker has looked
        // at the order.
        QVERIFY(!requests->keySetInUse(&noNetwork));
        QCOMPARE(requests->outstanding(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(failures.count(), 1, 20000);
        Kestrum::KeyValStore leave { { "wifi-network", "," } };
        requests->disconnectFromWifi(name, &leave, noting<bool, QString>(&asker, "leave"));
        QVERIFY(requests->keySetInUse(&leave));
        // Had the first order stayed in the ledger, this completion would have gone to it, and
        // heard would hold "without network" instead of "leave".
        QTRY_COMPARE_WITH_TIMEOUT(heard, QStringList { "leave" }, 60000);
        QVERIFY(!requests->keySetInUse(&leave));
    }
};

QTEST_MAIN(PrinterRequestsTest)
#include "printer_requests_test.moc"
