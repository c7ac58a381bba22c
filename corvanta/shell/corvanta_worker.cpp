// The worker thread and every request and completion route.
#include "corvanta.h"

#include "dealer_worker.h"
#include "error_record.h"
#include "maintenance/commands_page.h"
#include "maintenance/glintmark_page.h"
#include "maintenance/software_page.h"
#include "pages/encoding_page.h"
#include "pages/network_page.h"
#include "pages/setup_page.h"
#include "ui_corvanta.h"

#include <QTabWidget>

using Completion = RequestLedger::Completion;

// Wires the window to a worker living in its own thread. Request signals are queued to the worker,
// and its completions are queued back to the window's thread. The pages named as receivers below
// must already be built, since the connections take their pointers as they are now.
void Corvanta::startWorker()
{
    // Created without a parent, because Qt refuses to move an object that has one to another
    // thread; its deletion hangs on the thread's finished signal instead.
    worker = new DealerWorker;
    worker->moveToThread(&workerThread);
    connect(&workerThread, &QThread::finished, worker, &QObject::deleteLater);

    DealerWorker* w = worker;
    connect(this, &Corvanta::requestGetUsbPrinterInfos, w, &Worker::getUsbPrinterInfos);
    // This signal carries no timeout, so the lambda supplies 0. Passing w as the context makes the
    // lambda run in the worker's thread; without it the read would block the window.
    connect(this, &Corvanta::requestReadSettings, w,
        [w](QString name, Kestrum::KeyValStore* map) { w->readSettingsWithTimeout(name, map, 0); });
    connect(this, &Corvanta::requestReadSettingsWithTimeout, w, &Worker::readSettingsWithTimeout);
    connect(this, &Corvanta::requestReadLimits, w, &Worker::readSettingLimits);
    connect(this, &Corvanta::requestWriteSettings, w,
        [w](QString name, Kestrum::KeyValStore* map) { w->writeSettingsWithTimeout(name, map, 0); });
    connect(this, &Corvanta::requestWriteSettingsWithTimeout, w, &Worker::writeSettingsWithTimeout);
    connect(this, &Corvanta::requestConnectWifi, w, &DealerWorker::connectToWifi);
    connect(this, &Corvanta::requestDisconnectWifi, w, &DealerWorker::disconnectFromWifi);
    connect(this, &Corvanta::requestReadErrors, w, &Worker::readErrors);
    connect(this, &Corvanta::requestCalibrateDyeCtrl, w, &Worker::calibrateDyeCtrl);
    connect(this, &Corvanta::requestClearError, w, &Worker::clearError);
    connect(this, &Corvanta::requestMoveCard, w, &Worker::moveCard);
    connect(this, &Corvanta::requestPowerDown, w, &Worker::powerDown);
    connect(this, &Corvanta::requestLoadAll, w, &Worker::loadAll);
    connect(this, &Corvanta::requestSendPrn, w, &Worker::sendPrn);
    connect(this, &Corvanta::requestPrintImage, w, &Worker::printImage);
    connect(this, &Corvanta::requestPrintTestCard, w, &Worker::testPrint);
    connect(this, &Corvanta::requestMagWrite, w, &Worker::magWrite);
    connect(this, &Corvanta::requestMagRead, w, &Worker::magRead);
    connect(this, &Corvanta::requestUpdateGlintmark, w, &Worker::updateGlintmark);
    connect(this, &Corvanta::requestGetGlintmarkPreview, w, &Worker::getGlintmarkPreview);
    connect(this, &Corvanta::requestUpdateSoftware, w, &Worker::updateSoftware);
    connect(this, &Corvanta::requestGetReport, w, &Worker::getReport);
    // Connected after the worker's own slots, which does no harm: a completion reaches the window
    // through its event loop, so it cannot be handled before the emit that issued the request has
    // returned.
    trackKeySetRequests();

    // Completions, in this order. Each settings completion first settles the
    // request it answers in the ledger, then runs the window's handler.
    connect(w, &Worker::workLogMessage, this, &Corvanta::logMessage);
    connect(w, &Worker::workErrorMessage, this, &Corvanta::logError);
    connect(w, &DealerWorker::wifiStatusUpdate, this, &Corvanta::logWifiStatusUpdate);
    connect(w, &Worker::getUsbPrinterInfosCompleted, this, &Corvanta::updateUsbComboBox);
    // The signal does not say which read it answers, so the purpose comes from the ledger.
    // Settling comes first because updateVisibleTabFromMaps skips a page whose key set the ledger
    // still carries.
    connect(w, &Worker::readSettingsCompleted, this, [this](bool commsOk, QString resultingError) {
        const RequestLedger::Purpose purpose = ledger.completed(Completion::ReadSettings).purpose;
        // A backup read belongs to the commands page alone: the visible page is not refilled, and
        // a failure does not disconnect from here.
        if (purpose == RequestLedger::Purpose::Backup) {
            commandsPage->handleBackupReadResult(commsOk, resultingError);
            return;
        }
        // Cleared on failure too. printerDisconnect leaves this flag alone, and while it is set
        // heartbeat() returns without sending anything, even after a new connection.
        if (purpose == RequestLedger::Purpose::Heartbeat)
            heartbeatPending = false;
        updateVisibleTabFromMaps(commsOk, resultingError);
    });
    connect(w, &Worker::readLimitsCompleted, this, [this](bool commsOk, QString resultingError) {
        // With two limits reads out, the first completion still finds the map carried and applies
        // nothing; the second finds it free and sets the ranges.
        ledger.completed(Completion::ReadLimits);
        updateGuiLimitsFromMap(commsOk, resultingError);
    });
    connect(w, &Worker::writeSettingsCompleted, this, [this](bool commsOk, QString resultingError) {
        // The ledger entry yields the key set that identifies the saved page. The report goes out
        // before the refresh, so on failure the log shows the lost save ahead of "Disconnected".
        reportSave(ledger.completed(Completion::WriteSettings).keySet, commsOk, resultingError);
        updateVisibleTabFromMaps(commsOk, resultingError);
    });
    connect(w, &DealerWorker::connectToWifiCompleted, this, [this](bool commsOk, QString result) {
        ledger.completed(Completion::Wifi);
        // The progress display and the page's waiting state end whatever the result, before a
        // failure can disconnect.
        showWifiProgress(false);
        networkPage->wifiRequestCompleted();
        updateVisibleTabFromMaps(commsOk, result);
    });
    connect(w, &Worker::readErrorsCompleted, this, [this](bool commsOk, QString resultingError) {
        const RequestLedger::Entry request = ledger.completed(Completion::ReadErrors);
        if (request.purpose == RequestLedger::Purpose::Heartbeat)
            heartbeatPending = false;
        // Holds just for the call below, which turns the window to connected only when this is
        // set. A heartbeat answer arriving after Disconnect finds connected false and the first
        // tab showing, just as a connect answer does; this flag keeps it from reconnecting.
        answersConnect = request.purpose == RequestLedger::Purpose::Connect;
        updateErrorsTabFromMaps(commsOk, resultingError);
        answersConnect = false;
    });
    connect(w, &Worker::calibrateDyeCtrlCompleted, this, [this](bool commsOk, QString resultingError) {
        ledger.completed(Completion::CalibrateDyeCtrl);
        setupPage->handleCalibrationResult(commsOk, resultingError);
        updateVisibleTabFromMaps(commsOk, resultingError);
    });
    // Clear requests are not entered in the ledger, so there is nothing to settle and the handler
    // is connected directly.
    connect(w, &Worker::clearErrorCompleted, this, &Corvanta::handleErrorClearResult);
    // Page handlers in this order.
    connect(w, &Worker::moveCardCompleted, commandsPage, &CommandsPage::handleMoveCardResult);
    connect(w, &Worker::powerDownCompleted, commandsPage, &CommandsPage::handlePowerDownResult);
    connect(w, &Worker::printPRNCompleted, commandsPage, &CommandsPage::handleSendPrnResult);
    connect(w, &Worker::printImageCompleted, setupPage, &SetupPage::handlePrintImageResult);
    connect(w, &Worker::testPrintCompleted, setupPage, &SetupPage::handlePrintTestCardResult);
    connect(w, &Worker::magWriteCompleted, encodingPage, &EncodingPage::handleMagWriteResult);
    connect(w, &Worker::magReadCompleted, encodingPage, &EncodingPage::handleMagReadResult);
    connect(w, &Worker::loadAllCompleted, commandsPage, &CommandsPage::handleLoadAllResult);
    connect(w, &Worker::updateGlintmarkCompleted, glintmarkPage, &GlintmarkPage::handleUpdateGlintmarkResult);
    connect(w, &Worker::getGlintmarkPreviewCompleted, glintmarkPage,
        &GlintmarkPage::handleGetGlintmarkPreviewResult);
    connect(w, &Worker::updateSoftwareCompleted, softwarePage, &SoftwarePage::handleUpdateSoftwareResult);
    connect(w, &Worker::invalidSoftwareUpdate, softwarePage, &SoftwarePage::handleInvalidSoftwareUpdate);
    connect(w, &Worker::transferProgress, softwarePage, &SoftwarePage::showTransferProgress);
    connect(w, &Worker::getReportCompleted, commandsPage, &CommandsPage::handleGetReportResult);

    // Started last, with every route in place; a request queued to the worker earlier would wait
    // until its event loop runs.
    workerThread.start();
}

// Enters requests in the ledger by key set and kind. A new request using a shared key set needs
// both an entry here and a matching completed() in startWorker: without the first its completion
// has nothing to settle, without the second the set stays marked as in use.
void Corvanta::trackKeySetRequests()
{
    // Direct connections: the ledger learns of a request while it is emitted,
    // before the worker can possibly answer it.
    connect(this, &Corvanta::requestReadSettings, this, [this](QString, Kestrum::KeyValStore* map) {
        // issuingPurpose is read during the emit, so a caller sets it just before and returns it
        // to Page just after, as heartbeat() does. A queued connection would see Page every time.
        ledger.issued(Completion::ReadSettings, map, issuingPurpose);
    });
    connect(this, &Corvanta::requestReadSettingsWithTimeout, this,
        [this](QString, Kestrum::KeyValStore* map, unsigned) {
            // Same kind as the plain read, since both run readSettingsWithTimeout and end in
            // readSettingsCompleted.
            ledger.issued(Completion::ReadSettings, map, issuingPurpose);
        });
    connect(this, &Corvanta::requestReadLimits, this,
        [this](QString, Kestrum::KeyLimitStore* map) { ledger.issued(Completion::ReadLimits, map); });
    connect(this, &Corvanta::requestWriteSettings, this,
        [this](QString, Kestrum::KeyValStore* map) { ledger.issued(Completion::WriteSettings, map); });
    connect(this, &Corvanta::requestWriteSettingsWithTimeout, this,
        [this](
            QString, Kestrum::KeyValStore* map, unsigned) { ledger.issued(Completion::WriteSettings, map); });
    // The WiFi procedures answer nothing when the set lacks its network entry.
    const auto trackWifi = [this](QString, Kestrum::KeyValStore* map) {
        // An entry without an answer would stay outstanding and could be taken for a later
        // request's. The test is for the key's presence, so an empty network name is still
        // tracked.
        if (map && map->count("wifi-network"))
            ledger.issued(Completion::Wifi, map);
    };
    connect(this, &Corvanta::requestConnectWifi, this, trackWifi);
    connect(this, &Corvanta::requestDisconnectWifi, this, trackWifi);
    connect(this, &Corvanta::requestReadErrors, this, [this](QString, Kestrum::KeyValStore* map) {
        ledger.issued(Completion::ReadErrors, map, issuingPurpose);
    });
    connect(this, &Corvanta::requestCalibrateDyeCtrl, this,
        [this](QString, Kestrum::KeyValStore* map) { ledger.issued(Completion::CalibrateDyeCtrl, map); });
}

// Every Save ends with a line that names the page and says how it ended; the
// page may be gone from view (a Network save over Ethernet disconnects first).
void Corvanta::reportSave(const void* keySet, bool commsOk, const QString& resultingError)
{
    // Stands when no page owns the key set, giving "The settings were saved."; a tab labelled
    // Network gives "The Network settings were saved."
    QString page = tr("The");
    // Pages are matched by the address of their key set, not its contents, so the result does not
    // depend on which tab is visible now.
    for (const PageEntry& entry : pages)
        if (entry.routines.keySet == keySet)
            page = tr("The %1").arg(ui->mainTabWidget->tabText(ui->mainTabWidget->indexOf(entry.page)));
    // Lost communication is tested first, as the printer's error text is only consulted when the
    // printer answered. An answer with a non-empty error counts as a partly failed save.
    if (!commsOk)
        logError(tr("%1 settings were not saved: the printer stopped answering. Connect again and save them "
                    "again.")
                     .arg(page));
    else if (!resultingError.isEmpty())
        logError(tr("%1 settings were not all saved: %2").arg(page, errorRecordExplanation(resultingError)));
    else
        logMessage(tr("%1 settings were saved.").arg(page));
}
