/*
 * Runs the WiFi join and leave procedures on a named printer and turns their progress and result
 * into the worker's signals. Both slots first check that the key set holds a network order, then
 * hand over to one shared template that differs only in the procedure it is given. The key set
 * stays the caller's: it is read and overwritten through the pointer, so it must live until the
 * completion signal.
 */
#include "dealer_worker.h"

#include "printer_access.h"
#include "wifi_procedures.h"

using Kestrum::KeyValStore;

namespace {

constexpr const char* NetworkKey = "wifi-network";

// The state words and activity lines of a WiFi procedure as the worker's signals.
class WifiSink : public ProcedureSink {
public:
    explicit WifiSink(DealerWorker& worker)
        : worker(worker)
    {
    }

    void activity(const QString& line) override { emit worker.workLogMessage(line); }
    void state(const QString& word) override { emit worker.wifiStatusUpdate(word); }

private:
    DealerWorker& worker;
};

} // namespace

// Guards runWifiProcedure, which dereferences the pointer and calls at(), which throws when the
// key is absent.
bool DealerWorker::hasNetworkEntry(const KeyValStore* wifiMap)
{
    if (wifiMap && wifiMap->count(NetworkKey))
        return true;
    emit workErrorMessage(tr("KeyValStore didn't contain 'wifi-network' setting"));
    return false;
}

template <typename Procedure>
void DealerWorker::runWifiProcedure(const QString& name, KeyValStore* wifiMap, Procedure procedure)
{
    // Every exchange opens the printer anew; one that cannot be opened has
    // said why already.
    bool openFailed = false;
    const WifiOpener open = [&]() {
        std::unique_ptr<Kestrum::Printer> printer = getPrinter(name, QString());
        // Stays true once any open has failed, even if a later one works, so the failure is not
        // reported a second time below.
        openFailed = openFailed || !printer;
        return printer;
    };
    WifiSink sink(*this);
    const WifiTiming timing { wifiWaitLimitMs(), wifiPollPauseMs() };
    const WifiResult result = procedure(open, wifiMap->at(NetworkKey), *wifiMap, timing, sink);
    if (!result.commsOk()) {
        if (!openFailed)
            emit workErrorMessage(
                PrinterAccess::exchangeFailure(result.failure, name, tr("Couldn't read printer settings.")));
        emit connectToWifiCompleted(false, QString());
        return;
    }
    *wifiMap = result.settings;
    if (result.succeeded())
        emit workLogMessage(result.sentence);
    else
        emit workErrorMessage(result.sentence);
    // True means the exchanges went through, not that the network was joined: a wait that timed
    // out also ends here, after its error line.
    emit connectToWifiCompleted(true, result.record.text);
}

void DealerWorker::connectToWifi(QString name, KeyValStore* wifiMap)
{
    if (hasNetworkEntry(wifiMap))
        runWifiProcedure(name, wifiMap, joinWifi);
}

void DealerWorker::disconnectFromWifi(QString name, KeyValStore* wifiMap)
{
    if (hasNetworkEntry(wifiMap))
        runWifiProcedure(name, wifiMap, leaveWifi);
}
