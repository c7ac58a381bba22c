/*
 * Turns each request method call into a stored answer plus an emitted signal, and each worker
 * completion into a call of the oldest answer of its kind. Key-set requests go through issue() and
 * settle(), which keep the ledger and the answer queues in step; the others have just an answer
 * queue of their own. The request methods store first and emit last, so a completion cannot arrive
 * before there is something to match it. The queues have no lock: requests must be made on the
 * thread this object lives on, where the completions are delivered too.
 */
#include "printer_requests.h"

#include "dealer_worker.h"

#include <QMetaType>

namespace {

// A queued signal stores copies of its arguments, which takes types known to Qt's meta-type
// system. The local static's initialiser runs once per process, however many PrinterRequests are
// built. A new signal argument type of our own belongs inside the lambda.
void registerRequestTypes()
{
    // Queued requests carry these; they must be known before the first one.
    static const bool registered = [] {
        // Only the pointer is copied into a queued call, not the store behind it. The worker works
        // on the caller's own object, which must therefore live until the completion.
        qRegisterMetaType<Kestrum::KeyValStore*>("Kestrum::KeyValStore *");
        qRegisterMetaType<Kestrum::KeyLimitStore*>("Kestrum::KeyLimitStore *");
        // The options travel by value, so the caller may change or drop its own once the request
        // is queued.
        qRegisterMetaType<Worker::ImageOptions>("Worker::ImageOptions");
        qRegisterMetaType<Worker::MagOptions>("Worker::MagOptions");
        // The USB scan request carries its output list by pointer as well.
        qRegisterMetaType<std::vector<Kestrum::UsbPrinterInfo>*>("std::vector<Kestrum::UsbPrinterInfo>*");
        return true;
    }();
    (void)registered;
}

// The WiFi procedures answer nothing when the set lacks its network entry.
bool wifiAnswers(const Kestrum::KeyValStore* wifi)
{
    // Only the key's presence counts, not its value. This test has to agree with the worker: if an
    // answer were queued for request A, which gets no completion, the completion of a later
    // request B would go to A, and each one after it would be off by one too.
    return wifi && wifi->count("wifi-network");
}

} // namespace

// Saves the purpose in force before replacing it, so scopes nest: a Heartbeat scope inside a
// Connect scope gives Connect back when it ends. The purpose is copied into the ledger when a
// request is issued, so the scope may end long before the answer comes.
PrinterRequests::PurposeScope::PurposeScope(PrinterRequests& requests, Purpose purpose)
    : requests(requests)
    , previous(requests.issuingPurpose)
{
    requests.issuingPurpose = purpose;
}

PrinterRequests::PurposeScope::~PurposeScope()
{
    requests.issuingPurpose = previous;
}

PrinterRequests::PrinterRequests(QObject* parent)
    : QObject(parent)
{
    registerRequestTypes();
}

PrinterRequests::~PrinterRequests() = default;

// Call it once for a worker. A second call would double the connections, so each request would run
// twice and each completion would take two answers off its queue.
void PrinterRequests::attach(DealerWorker* worker)
{
    DealerWorker* w = worker;
    connect(this, &PrinterRequests::requestGetUsbPrinterInfos, w, &Worker::getUsbPrinterInfos);
    // The plain read and write are the timed ones with the library's default time.
    connect(this, &PrinterRequests::requestReadSettings, w,
        [w](QString name, Kestrum::KeyValStore* map) { w->readSettingsWithTimeout(name, map, 0); });
    connect(this, &PrinterRequests::requestReadSettingsWithTimeout, w, &Worker::readSettingsWithTimeout);
    connect(this, &PrinterRequests::requestReadLimits, w, &Worker::readSettingLimits);
    connect(this, &PrinterRequests::requestWriteSettings, w,
        [w](QString name, Kestrum::KeyValStore* map) { w->writeSettingsWithTimeout(name, map, 0); });
    connect(this, &PrinterRequests::requestWriteSettingsWithTimeout, w, &Worker::writeSettingsWithTimeout);
    connect(this, &PrinterRequests::requestConnectWifi, w, &DealerWorker::connectToWifi);
    connect(this, &PrinterRequests::requestDisconnectWifi, w, &DealerWorker::disconnectFromWifi);
    connect(this, &PrinterRequests::requestReadErrors, w, &Worker::readErrors);
    connect(this, &PrinterRequests::requestCalibrateDyeCtrl, w, &Worker::calibrateDyeCtrl);
    connect(this, &PrinterRequests::requestClearError, w, &Worker::clearError);
    connect(this, &PrinterRequests::requestMoveCard, w, &Worker::moveCard);
    connect(this, &PrinterRequests::requestPowerDown, w, &Worker::powerDown);
    connect(this, &PrinterRequests::requestLoadAll, w, &Worker::loadAll);
    connect(this, &PrinterRequests::requestSendPrn, w, &Worker::sendPrn);
    connect(this, &PrinterRequests::requestPrintImage, w, &Worker::printImage);
    connect(this, &PrinterRequests::requestPrintTestCard, w, &Worker::testPrint);
    connect(this, &PrinterRequests::requestMagWrite, w, &Worker::magWrite);
    connect(this, &PrinterRequests::requestMagRead, w, &Worker::magRead);
    connect(this, &PrinterRequests::requestUpdateGlintmark, w, &Worker::updateGlintmark);
    connect(this, &PrinterRequests::requestGetGlintmarkPreview, w, &Worker::getGlintmarkPreview);
    connect(this, &PrinterRequests::requestUpdateSoftware, w, &Worker::updateSoftware);
    connect(this, &PrinterRequests::requestGetReport, w, &Worker::getReport);
    connect(this, &PrinterRequests::requestCollectSupportBundle, w, &Worker::collectSupportBundle);

    // These four belong to no single request, so they are passed straight on and touch neither the
    // ledger nor an answer queue.
    connect(w, &Worker::workLogMessage, this, &PrinterRequests::workLogMessage);
    connect(w, &Worker::workErrorMessage, this, &PrinterRequests::workErrorMessage);
    connect(w, &DealerWorker::wifiStatusUpdate, this, &PrinterRequests::wifiStatusUpdate);
    connect(w, &Worker::transferProgress, this, &PrinterRequests::transferProgress);

    connect(
        w, &Worker::getUsbPrinterInfosCompleted, this, [this](bool ok) { answerOldest(usbScanAnswers, ok); });
    // The returned entry is a copy. An answer run inside settle() may issue another read without
    // changing which request the signal below reports.
    connect(w, &Worker::readSettingsCompleted, this, [this](bool commsOk, QString resultingError) {
        const RequestLedger::Entry request = settle(Completion::ReadSettings, commsOk, resultingError);
        emit readSettingsCompleted(commsOk, resultingError, request);
    });
    connect(w, &Worker::readLimitsCompleted, this, [this](bool commsOk, QString resultingError) {
        const RequestLedger::Entry request = settle(Completion::ReadLimits, commsOk, resultingError);
        emit readLimitsCompleted(commsOk, resultingError, request);
    });
    connect(w, &Worker::writeSettingsCompleted, this, [this](bool commsOk, QString resultingError) {
        const RequestLedger::Entry request = settle(Completion::WriteSettings, commsOk, resultingError);
        emit writeSettingsCompleted(commsOk, resultingError, request);
    });
    // Connecting and disconnecting are both recorded under Completion::Wifi, and this one signal
    // settles either. Sharing a queue keeps their order: after a connect and then a disconnect,
    // the first completion goes to the connect's answer.
    connect(w, &DealerWorker::connectToWifiCompleted, this, [this](bool commsOk, QString result) {
        const RequestLedger::Entry request = settle(Completion::Wifi, commsOk, result);
        emit connectToWifiCompleted(commsOk, result, request);
    });
    connect(w, &Worker::readErrorsCompleted, this, [this](bool commsOk, QString resultingError) {
        const RequestLedger::Entry request = settle(Completion::ReadErrors, commsOk, resultingError);
        emit readErrorsCompleted(commsOk, resultingError, request);
    });
    connect(w, &Worker::calibrateDyeCtrlCompleted, this, [this](bool commsOk, QString resultingError) {
        const RequestLedger::Entry request = settle(Completion::CalibrateDyeCtrl, commsOk, resultingError);
        emit calibrateDyeCtrlCompleted(commsOk, resultingError, request);
    });
    connect(w, &Worker::clearErrorCompleted, this,
        [this](bool ok, QString error) { answerOldest(clearErrorAnswers, ok, error); });
    connect(w, &Worker::moveCardCompleted, this,
        [this](bool ok, int position, QString error) { answerOldest(moveCardAnswers, ok, position, error); });
    connect(w, &Worker::powerDownCompleted, this,
        [this](bool ok, QString error) { answerOldest(powerDownAnswers, ok, error); });
    // This is the completion of requestSendPrn, despite the different name; likewise
    // testPrintCompleted below answers requestPrintTestCard.
    connect(w, &Worker::printPRNCompleted, this, [this](bool ok) { answerOldest(sendPrnAnswers, ok); });
    connect(w, &Worker::printImageCompleted, this,
        [this](bool ok, QString error) { answerOldest(printImageAnswers, ok, error); });
    connect(w, &Worker::testPrintCompleted, this,
        [this](bool ok, QString error) { answerOldest(testPrintAnswers, ok, error); });
    connect(w, &Worker::magWriteCompleted, this,
        [this](bool ok, QString error) { answerOldest(magWriteAnswers, ok, error); });
    // The parameters must keep the order of the Answer type in magReadAnswers. The three bit
    // counts and the three byte arrays have the same types, so swapped tracks would still compile.
    connect(w, &Worker::magReadCompleted, this,
        [this](bool ok, int bits0, const QByteArray& data0, int bits1, const QByteArray& data1, int bits2,
            const QByteArray& data2, QString error) {
            answerOldest(magReadAnswers, ok, bits0, data0, bits1, data1, bits2, data2, error);
        });
    connect(w, &Worker::loadAllCompleted, this,
        [this](bool ok, QString error) { answerOldest(loadAllAnswers, ok, error); });
    connect(w, &Worker::updateGlintmarkCompleted, this,
        [this](bool ok, QString error) { answerOldest(updateGlintmarkAnswers, ok, error); });
    connect(w, &Worker::getGlintmarkPreviewCompleted, this,
        [this](bool ok, const QImage& preview, QString error) {
            answerOldest(glintmarkPreviewAnswers, ok, preview, error);
        });
    // An update ends in one of two signals, so both answers sit in one queue entry and whichever
    // signal comes takes the whole entry. With two separate queues, a refusal would leave its
    // unused completed answer behind to catch the next update's result.
    connect(w, &Worker::updateSoftwareCompleted, this, [this](bool ok, QString error) {
        if (softwareAnswers.empty())
            return;
        const SoftwareAnswer answer = std::move(softwareAnswers.front());
        softwareAnswers.pop_front();
        answer.completed(ok, error);
    });
    connect(w, &Worker::invalidSoftwareUpdate, this, [this] {
        // Calling front() on an empty deque is undefined, so a refusal with nothing waiting is
        // ignored. As in answerOldest(), the entry is taken off before the call, which lets the
        // answer start another update.
        if (softwareAnswers.empty())
            return;
        const SoftwareAnswer answer = std::move(softwareAnswers.front());
        softwareAnswers.pop_front();
        answer.refused();
    });
    connect(w, &Worker::getReportCompleted, this, [this](bool ok, const QByteArray& report, QString error) {
        answerOldest(reportAnswers, ok, report, error);
    });
    // Serial and error are both QString, so only their position tells them apart; keep the order
    // the Answer type declares.
    connect(w, &Worker::supportBundleCompleted, this,
        [this](bool ok, const QByteArray& bundle, QString serial, QString error) {
            answerOldest(supportBundleAnswers, ok, bundle, serial, error);
        });
}

// The purpose comes from the innermost live PurposeScope, or is Page without one.
void PrinterRequests::issue(Completion completion, const void* keySet, SettingsAnswer answer)
{
    // Recorded before the request leaves, so before the worker can possibly answer it.
    ledger.issued(completion, keySet, issuingPurpose);
    // An empty answer is stored as well, to hold its place. If a read without an answer is
    // followed by one with an answer, the first completion uses up the empty one and the second
    // reaches the asker.
    keySetAnswers[completion].push_back(std::move(answer));
}

// If nothing was recorded, the entry comes back with a null key set and purpose Page and no answer
// runs, yet the caller still emits its signal. Receivers must therefore cope with a null key set.
RequestLedger::Entry PrinterRequests::settle(
    Completion completion, bool commsOk, const QString& resultingError)
{
    const RequestLedger::Entry request = ledger.completed(completion);
    answerOldest(keySetAnswers[completion], commsOk, resultingError);
    return request;
}

// The completion carries only a bool; the printers found are in the caller's vector. The ledger
// does not record this pointer, so keySetInUse() says nothing about it and the caller must keep
// the vector alive itself.
void PrinterRequests::getUsbPrinterInfos(std::vector<Kestrum::UsbPrinterInfo>* infos, Answer<bool> answer)
{
    usbScanAnswers.push_back(std::move(answer));
    emit requestGetUsbPrinterInfos(infos);
}

void PrinterRequests::readSettings(const QString& name, Kestrum::KeyValStore* settings, SettingsAnswer answer)
{
    issue(Completion::ReadSettings, settings, std::move(answer));
    emit requestReadSettings(name, settings);
}

// Shares Completion::ReadSettings with readSettings(), because the worker ends both with the same
// signal. A separate queue would lose the order between plain and timed reads.
void PrinterRequests::readSettingsWithTimeout(
    const QString& name, Kestrum::KeyValStore* settings, unsigned timeout, SettingsAnswer answer)
{
    issue(Completion::ReadSettings, settings, std::move(answer));
    emit requestReadSettingsWithTimeout(name, settings, timeout);
}

// Takes no answer, so the result is announced only by readLimitsCompleted; the empty answer stored
// by issue() keeps the queue aligned.
void PrinterRequests::readSettingLimits(const QString& name, Kestrum::KeyLimitStore* limits)
{
    issue(Completion::ReadLimits, limits);
    emit requestReadLimits(name, limits);
}

// The set is not copied, so values changed before the completion could still reach the printer or
// be read half changed. Check keySetInUse() before touching it.
void PrinterRequests::writeSettings(const QString& name, Kestrum::KeyValStore* settings)
{
    issue(Completion::WriteSettings, settings);
    emit requestWriteSettings(name, settings);
}

void PrinterRequests::writeSettingsWithTimeout(
    const QString& name, Kestrum::KeyValStore* settings, unsigned timeout)
{
    issue(Completion::WriteSettings, settings);
    emit requestWriteSettingsWithTimeout(name, settings, timeout);
}

// Without the network entry the answer is dropped uncalled and the set never counts as in use, so
// a caller must not wait on the answer alone to unlock itself.
void PrinterRequests::connectToWifi(const QString& name, Kestrum::KeyValStore* wifi, SettingsAnswer answer)
{
    if (wifiAnswers(wifi))
        issue(Completion::Wifi, wifi, std::move(answer));
    emit requestConnectWifi(name, wifi);
}

// The network entry is needed here too, although the request is to disconnect.
void PrinterRequests::disconnectFromWifi(
    const QString& name, Kestrum::KeyValStore* wifi, SettingsAnswer answer)
{
    if (wifiAnswers(wifi))
        issue(Completion::Wifi, wifi, std::move(answer));
    emit requestDisconnectWifi(name, wifi);
}

void PrinterRequests::readErrors(const QString& name, Kestrum::KeyValStore* errors)
{
    issue(Completion::ReadErrors, errors);
    emit requestReadErrors(name, errors);
}

void PrinterRequests::calibrateDyeCtrl(
    const QString& name, Kestrum::KeyValStore* results, SettingsAnswer answer)
{
    issue(Completion::CalibrateDyeCtrl, results, std::move(answer));
    emit requestCalibrateDyeCtrl(name, results);
}

// If the asker is destroyed while waiting, its answer stays queued and does nothing when its turn
// comes. Removing it early would hand its completion to the next asker.
void PrinterRequests::clearError(const QString& name, int action, Answer<bool, QString> answer)
{
    clearErrorAnswers.push_back(std::move(answer));
    emit requestClearError(name, action);
}

void PrinterRequests::moveCard(const QString& name, int action, Answer<bool, int, QString> answer)
{
    moveCardAnswers.push_back(std::move(answer));
    emit requestMoveCard(name, action);
}

void PrinterRequests::powerDown(const QString& name, int action, Answer<bool, QString> answer)
{
    powerDownAnswers.push_back(std::move(answer));
    emit requestPowerDown(name, action);
}

void PrinterRequests::loadAll(const QString& name, int store, Answer<bool, QString> answer)
{
    loadAllAnswers.push_back(std::move(answer));
    emit requestLoadAll(name, store);
}

void PrinterRequests::sendPrn(const QString& name, const QString& filePath, Answer<bool> answer)
{
    sendPrnAnswers.push_back(std::move(answer));
    emit requestSendPrn(name, filePath);
}

// Copies of a QImage share their pixels until one is changed, so queuing is cheap and later edits
// by the caller do not show. An image built over an outside buffer still points into it, and that
// buffer must outlive the request.
void PrinterRequests::printImage(const QString& name, const QImage& image,
    const Worker::ImageOptions& options, const QString& fileName, Answer<bool, QString> answer)
{
    printImageAnswers.push_back(std::move(answer));
    emit requestPrintImage(name, image, options, fileName);
}

void PrinterRequests::testPrint(const QString& name, int test, Answer<bool, QString> answer)
{
    testPrintAnswers.push_back(std::move(answer));
    emit requestPrintTestCard(name, test);
}

void PrinterRequests::magWrite(
    const QString& name, const Worker::MagOptions& options, Answer<bool, QString> answer)
{
    magWriteAnswers.push_back(std::move(answer));
    emit requestMagWrite(name, options);
}

void PrinterRequests::magRead(const QString& name, int direction,
    Answer<bool, int, QByteArray, int, QByteArray, int, QByteArray, QString> answer)
{
    magReadAnswers.push_back(std::move(answer));
    emit requestMagRead(name, direction);
}

void PrinterRequests::updateGlintmark(
    const QString& name, int slot, const QByteArray& jfifData, Answer<bool, QString> answer)
{
    updateGlintmarkAnswers.push_back(std::move(answer));
    emit requestUpdateGlintmark(name, slot, jfifData);
}

// The completion does not name the slot. An asker that requests several previews must remember
// each slot, for example by capturing it in the handler.
void PrinterRequests::getGlintmarkPreview(const QString& name, int slot, Answer<bool, QImage, QString> answer)
{
    glintmarkPreviewAnswers.push_back(std::move(answer));
    emit requestGetGlintmarkPreview(name, slot);
}

// At most one of the two answers runs, and the other is discarded with it. Anything the caller
// locks for the update must be released in both.
void PrinterRequests::updateSoftware(
    const QString& name, const QString& fileName, Answer<bool, QString> completed, Answer<> refused)
{
    softwareAnswers.push_back(SoftwareAnswer { std::move(completed), std::move(refused) });
    emit requestUpdateSoftware(name, fileName);
}

void PrinterRequests::getReport(const QString& name, Answer<bool, QByteArray, QString> answer)
{
    reportAnswers.push_back(std::move(answer));
    emit requestGetReport(name);
}

// The log is passed as bytes taken at the time of the call, so lines added while the bundle is
// being collected are not in it.
void PrinterRequests::collectSupportBundle(const QString& name, const QString& program,
    const QByteArray& activityLog, Answer<bool, QByteArray, QString, QString> answer)
{
    supportBundleAnswers.push_back(std::move(answer));
    emit requestCollectSupportBundle(name, program, activityLog);
}
