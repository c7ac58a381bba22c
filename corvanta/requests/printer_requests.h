// The one way from the window and its pages to the printer. Whoever needs a
// printer request calls it here; the requests object records it, hands it to
// the worker on the worker's thread (each request signal is queued to the
// worker slot of the same name), and brings the completion back to whoever
// asked, through the Answer given with the request.
//
// Order: the worker runs requests one at a time in the order they were made
// and answers each with one completion, so the oldest waiting answer of a
// kind is the one a completion of that kind belongs to. The ledger relies on
// the same order. (The WiFi procedures answer nothing for a key set without
// its network entry: such a request is sent, for the worker to say why, and
// nothing waits for it.)
//
// Key sets: a request that carries a key set hands it to the worker until
// its completion arrives. The ledger records it, so that nobody reads a set
// the worker may be writing (keySetInUse()), and with the purpose in force
// (PurposeScope). A key-set completion goes first to the asker's answer, if
// one was given, then out on the *Completed signal of its kind with the
// request it answers, for the window to refresh the page on view.
//
// Adding a printer request: its operation and procedure, the worker slot and
// completion, a method, request signal and answer queue here, and the page's
// call. Nothing passes through the window.
#pragma once

#include "answer.h"
#include "request_ledger.h"

#include "worker.h"

#include <veracomms/veracomms.h>

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>

#include <deque>
#include <map>
#include <vector>

class DealerWorker;

class PrinterRequests : public QObject {
    Q_OBJECT

public:
    using SettingsAnswer = Answer<bool, QString>; // commsOk, the printer's error record
    using Completion = RequestLedger::Completion;
    using Purpose = RequestLedger::Purpose;

    // Key-set requests made while one lives are recorded with `purpose`
    // (the window's connect and heartbeat reads; a page's read made for the
    // heartbeat counts as the heartbeat's).
    class PurposeScope {
    public:
        PurposeScope(PrinterRequests& requests, Purpose purpose);
        ~PurposeScope();
        PurposeScope(const PurposeScope&) = delete;
        PurposeScope& operator=(const PurposeScope&) = delete;

    private:
        PrinterRequests& requests;
        Purpose previous;
    };

    explicit PrinterRequests(QObject* parent = nullptr);
    ~PrinterRequests() override;

    // Connects the request signals to the worker's slots and its completions
    // here. Until then requests are recorded and emitted only (page tests
    // watch the signals).
    void attach(DealerWorker* worker);

    // True while a request that carries this key set is out.
    bool keySetInUse(const void* keySet) const { return ledger.carries(keySet); }
    bool heartbeatOutstanding() const { return ledger.heartbeatOutstanding(); }
    // Key-set requests made and not yet answered.
    int outstanding() const { return ledger.outstanding(); }

    // Requests. The printer name comes first, as every front end names the
    // printer again with each request.
    void getUsbPrinterInfos(std::vector<Kestrum::UsbPrinterInfo>* infos, Answer<bool> answer);
    void readSettings(const QString& name, Kestrum::KeyValStore* settings, SettingsAnswer answer = {});
    void readSettingsWithTimeout(
        const QString& name, Kestrum::KeyValStore* settings, unsigned timeout, SettingsAnswer answer = {});
    void readSettingLimits(const QString& name, Kestrum::KeyLimitStore* limits);
    void writeSettings(const QString& name, Kestrum::KeyValStore* settings);
    void writeSettingsWithTimeout(const QString& name, Kestrum::KeyValStore* settings, unsigned timeout);
    void connectToWifi(const QString& name, Kestrum::KeyValStore* wifi, SettingsAnswer answer);
    void disconnectFromWifi(const QString& name, Kestrum::KeyValStore* wifi, SettingsAnswer answer);
    void readErrors(const QString& name, Kestrum::KeyValStore* errors);
    void calibrateDyeCtrl(const QString& name, Kestrum::KeyValStore* results, SettingsAnswer answer);
    void clearError(const QString& name, int action, Answer<bool, QString> answer);
    // commsOk, the card's position, the error record.
    void moveCard(const QString& name, int action, Answer<bool, int, QString> answer);
    void powerDown(const QString& name, int action, Answer<bool, QString> answer);
    void loadAll(const QString& name, int store, Answer<bool, QString> answer);
    void sendPrn(const QString& name, const QString& filePath, Answer<bool> answer);
    void printImage(const QString& name, const QImage& image, const Worker::ImageOptions& options,
        const QString& fileName, Answer<bool, QString> answer);
    void testPrint(const QString& name, int test, Answer<bool, QString> answer);
    void magWrite(const QString& name, const Worker::MagOptions& options, Answer<bool, QString> answer);
    // commsOk, then bit count and bits of tracks 1 to 3, the error record.
    void magRead(const QString& name, int direction,
        Answer<bool, int, QByteArray, int, QByteArray, int, QByteArray, QString> answer);
    void updateGlintmark(
        const QString& name, int slot, const QByteArray& jfifData, Answer<bool, QString> answer);
    void getGlintmarkPreview(const QString& name, int slot, Answer<bool, QImage, QString> answer);
    // Ends with `completed`, or with `refused` when the worker sent nothing
    // because the file is no update.
    void updateSoftware(
        const QString& name, const QString& fileName, Answer<bool, QString> completed, Answer<> refused);
    // commsOk, the report's bytes, the error record.
    void getReport(const QString& name, Answer<bool, QByteArray, QString> answer);
    // commsOk, the bundle's bytes (empty unless collected), the printer's serial, the error record.
    void collectSupportBundle(const QString& name, const QString& program, const QByteArray& activityLog,
        Answer<bool, QByteArray, QString, QString> answer);

signals:
    // What the worker receives, queued, one signal per request.
    void requestGetUsbPrinterInfos(std::vector<Kestrum::UsbPrinterInfo>* infos);
    void requestReadSettings(QString name, Kestrum::KeyValStore* settingsMap);
    void requestReadSettingsWithTimeout(QString name, Kestrum::KeyValStore* settingsMap, unsigned timeout);
    void requestReadLimits(QString name, Kestrum::KeyLimitStore* limitsMap);
    void requestWriteSettings(QString name, Kestrum::KeyValStore* settingsMap);
    void requestWriteSettingsWithTimeout(QString name, Kestrum::KeyValStore* settingsMap, unsigned timeout);
    void requestConnectWifi(QString name, Kestrum::KeyValStore* wifiMap);
    void requestDisconnectWifi(QString name, Kestrum::KeyValStore* wifiMap);
    void requestReadErrors(QString name, Kestrum::KeyValStore* errorsMap);
    void requestCalibrateDyeCtrl(QString name, Kestrum::KeyValStore* results);
    void requestClearError(QString name, int param);
    void requestMoveCard(QString name, int param);
    void requestPowerDown(QString name, int param);
    void requestLoadAll(QString name, int param);
    void requestSendPrn(QString name, QString filePath);
    void requestPrintImage(QString name, const QImage& image, Worker::ImageOptions options, QString fileName);
    void requestPrintTestCard(QString name, int param);
    void requestMagWrite(QString name, Worker::MagOptions options);
    void requestMagRead(QString name, int direction);
    void requestUpdateGlintmark(QString name, int slot, const QByteArray& jfifData);
    void requestGetGlintmarkPreview(QString name, int slot);
    void requestUpdateSoftware(QString name, QString updateFileName);
    void requestGetReport(QString name);
    void requestCollectSupportBundle(QString name, QString program, const QByteArray& activityLog);

    // Key-set completions, after the asker's answer, with the request each answers.
    void readSettingsCompleted(bool commsOk, QString resultingError, RequestLedger::Entry request);
    void writeSettingsCompleted(bool commsOk, QString resultingError, RequestLedger::Entry request);
    void readLimitsCompleted(bool commsOk, QString resultingError, RequestLedger::Entry request);
    void readErrorsCompleted(bool commsOk, QString resultingError, RequestLedger::Entry request);
    void calibrateDyeCtrlCompleted(bool commsOk, QString resultingError, RequestLedger::Entry request);
    void connectToWifiCompleted(bool commsOk, QString resultingError, RequestLedger::Entry request);

    // What the worker says while it works, whoever asked.
    void workLogMessage(QString message);
    void workErrorMessage(QString message);
    void wifiStatusUpdate(QString status);
    // Bytes of the transfer under way sent so far.
    void transferProgress(qint64 done, qint64 total);

private:
    // Records a key-set request and who waits for it.
    void issue(Completion completion, const void* keySet, SettingsAnswer answer = {});
    // Settles the key-set request a completion answers: the ledger first, so
    // that the answer finds the set back, then the asker.
    RequestLedger::Entry settle(Completion completion, bool commsOk, const QString& resultingError);

    RequestLedger ledger;
    Purpose issuingPurpose = Purpose::Page;

    std::map<Completion, std::deque<SettingsAnswer>> keySetAnswers;
    std::deque<Answer<bool>> usbScanAnswers;
    std::deque<Answer<bool, QString>> clearErrorAnswers;
    std::deque<Answer<bool, int, QString>> moveCardAnswers;
    std::deque<Answer<bool, QString>> powerDownAnswers;
    std::deque<Answer<bool, QString>> loadAllAnswers;
    std::deque<Answer<bool>> sendPrnAnswers;
    std::deque<Answer<bool, QString>> printImageAnswers;
    std::deque<Answer<bool, QString>> testPrintAnswers;
    std::deque<Answer<bool, QString>> magWriteAnswers;
    std::deque<Answer<bool, int, QByteArray, int, QByteArray, int, QByteArray, QString>> magReadAnswers;
    std::deque<Answer<bool, QString>> updateGlintmarkAnswers;
    std::deque<Answer<bool, QImage, QString>> glintmarkPreviewAnswers;
    struct SoftwareAnswer {
        Answer<bool, QString> completed;
        Answer<> refused;
    };
    std::deque<SoftwareAnswer> softwareAnswers;
    std::deque<Answer<bool, QByteArray, QString>> reportAnswers;
    std::deque<Answer<bool, QByteArray, QString, QString>> supportBundleAnswers;
};
