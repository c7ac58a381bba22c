// The worker thread, and what the window does with the worker's words and
// with the completions about key sets. Every request goes through the
// requests object; the completions of other requests go to whoever asked.
#include "corvanta.h"

#include "dealer_worker.h"
#include "error_record.h"
#include "ui_corvanta.h"

#include <QTabWidget>

using Entry = RequestLedger::Entry;
using Purpose = RequestLedger::Purpose;

void Corvanta::startWorker()
{
    auto* worker = new DealerWorker;
    worker->moveToThread(&workerThread);
    connect(&workerThread, &QThread::finished, worker, &QObject::deleteLater);
    requests.attach(worker);

    connect(&requests, &PrinterRequests::workLogMessage, this, &Corvanta::logMessage);
    connect(&requests, &PrinterRequests::workErrorMessage, this, &Corvanta::logWorkerError);
    connect(&requests, &PrinterRequests::wifiStatusUpdate, this, &Corvanta::logWifiStatusUpdate);
    followKeySetCompletions();
    followRecording(worker);

    workerThread.start();
}

bool Corvanta::isWindowKeySet(const void* keySet) const
{
    for (const void* own : std::initializer_list<const void*> { &keySets.identityMap, &keySets.setupMap,
             &keySets.encodingMap, &keySets.glintmarkMap, &keySets.sensorsMap, &keySets.networkMap,
             &keySets.softwareMap, &keySets.statisticsMap, &keySets.errorsMap, &keySets.limitsMap })
        if (keySet == own)
            return true;
    return false;
}

// Settings completions are dispatched by the page on view when they arrive,
// after the asker's own answer (a calibration's result, a WiFi procedure's end).
void Corvanta::followKeySetCompletions()
{
    connect(&requests, &PrinterRequests::readSettingsCompleted, this,
        [this](bool commsOk, QString resultingError, Entry request) {
            // A page's own set (the settings backup) is answered to that page
            // alone. A completion nobody recorded is the window's, as before.
            if (request.keySet && !isWindowKeySet(request.keySet))
                return;
            if (request.purpose == Purpose::Heartbeat)
                heartbeatPending = false;
            updateVisibleTabFromMaps(commsOk, resultingError);
        });
    connect(&requests, &PrinterRequests::readLimitsCompleted, this,
        [this](bool commsOk, QString resultingError, Entry) {
            updateGuiLimitsFromMap(commsOk, resultingError);
        });
    connect(&requests, &PrinterRequests::writeSettingsCompleted, this,
        [this](bool commsOk, QString resultingError, Entry request) {
            reportSave(request.keySet, commsOk, resultingError);
            updateVisibleTabFromMaps(commsOk, resultingError);
        });
    connect(&requests, &PrinterRequests::connectToWifiCompleted, this,
        [this](bool commsOk, QString result, Entry) { updateVisibleTabFromMaps(commsOk, result); });
    connect(&requests, &PrinterRequests::readErrorsCompleted, this,
        [this](bool commsOk, QString resultingError, Entry request) {
            if (request.purpose == Purpose::Heartbeat)
                heartbeatPending = false;
            answersConnect = request.purpose == Purpose::Connect;
            updateErrorsTabFromMaps(commsOk, resultingError);
            answersConnect = false;
        });
    connect(&requests, &PrinterRequests::calibrateDyeCtrlCompleted, this,
        [this](bool commsOk, QString resultingError, Entry) {
            updateVisibleTabFromMaps(commsOk, resultingError);
        });
}

// Every Save ends with a line that names the page and says how it ended; the
// page may be gone from view (a Network save over Ethernet disconnects first).
void Corvanta::reportSave(const void* keySet, bool commsOk, const QString& resultingError)
{
    QString page = tr("The");
    for (const PageEntry& entry : pages)
        if (entry.routines.keySet == keySet)
            page = tr("The %1").arg(ui->mainTabWidget->tabText(ui->mainTabWidget->indexOf(entry.page)));
    if (!commsOk)
        logError(tr("%1 settings: the save was cut off (the line before says what the printer holds). "
                    "Connect again, check them and save what is missing.")
                     .arg(page));
    else if (!resultingError.isEmpty())
        logError(tr("%1 settings were not all saved: %2")
                     .arg(page, ErrorRecord::parse(resultingError).explanation()));
    else
        logMessage(tr("%1 settings were saved.").arg(page));
}
