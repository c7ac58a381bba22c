// Performs printer operations on a background thread. The window talks to it
// only through queued signals: each slot opens the printer by name, runs one
// library operation or one procedure (procedures/) on it, closes the printer
// and emits exactly one completion. A procedure's sentence goes out as a log
// or error line before the completion; the worker composes none of its own
// beyond why a printer could not be opened or stopped answering.
#pragma once

#include "card_requests.h"

#include <veracomms/veracomms.h>

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace recordings {
class RecordingFile;
}

class Worker : public QObject {
    Q_OBJECT

public:
    // The request values live with their operations; the worker's names for
    // them stay, as its queued signals are declared with them.
    using ImageOptions = ::ImageOptions;
    using MagOptions = ::MagOptions;

    explicit Worker(QObject* parent = nullptr);
    ~Worker() override;

    // Opens a printer by name: a dotted IPv4 address on Port::Raw, anything
    // else as a USB device path. Empty when it cannot be opened, which it
    // says on workErrorMessage. Runs on the worker's thread; the second
    // argument is passed empty.
    // While a recording runs, every printer it opens is recorded.
    std::unique_ptr<Kestrum::Printer> getPrinter(const QString& name, const QString& unused);

public slots:
    void getUsbPrinterInfos(std::vector<Kestrum::UsbPrinterInfo>* infos);
    void readSettingsWithTimeout(QString name, Kestrum::KeyValStore* settings, unsigned timeout);
    void writeSettingsWithTimeout(QString name, Kestrum::KeyValStore* settings, unsigned timeout);
    void readSettingLimits(QString name, Kestrum::KeyLimitStore* limits);
    void readErrors(QString name, Kestrum::KeyValStore* errors);
    void calibrateDyeCtrl(QString name, Kestrum::KeyValStore* results);
    void clearError(QString name, int action);
    void powerDown(QString name, int action);
    void loadAll(QString name, int store);
    void testPrint(QString name, int test);
    void moveCard(QString name, int action);
    void sendPrn(QString name, QString filePath);
    void printImage(QString name, const QImage& image, Worker::ImageOptions options, QString fileName);
    void magWrite(QString name, Worker::MagOptions options);
    void magRead(QString name, int direction);
    void updateGlintmark(QString name, int slot, const QByteArray& jfifData);
    void getGlintmarkPreview(QString name, int slot);
    void updateSoftware(QString name, QString fileName);
    void getReport(QString name);
    // A field recording of every session from here on (docs/field-recordings.md),
    // written on this thread as the frames come; answered by recordingStarted.
    // `program` names the front end in the recording's header; payloads over
    // `payloadLimit` bytes are kept by size and checksum only.
    void startRecording(QString path, QString program, qulonglong payloadLimit);
    // Completes the file; answered by recordingStopped. Nothing when none runs.
    void stopRecording();
    // The support bundle (procedures/support_bundle_collect.h) with the
    // doctor's findings (printer_doctor.h), the front end's name and its
    // activity log; the window saves it.
    void collectSupportBundle(QString name, QString program, const QByteArray& activityLog);

signals:
    void workLogMessage(QString message);
    // `problem` is empty when the recording runs.
    void recordingStarted(QString path, QString problem);
    // What became of the recording, as a sentence for the log; `ok` false when
    // it could not be written.
    void recordingStopped(bool ok, QString sentence);
    void workErrorMessage(QString message);
    // A long transfer (software update, card job, Glintmark image, report)
    // has moved done of total bytes; reported a few times a second.
    void transferProgress(qint64 done, qint64 total);

    void getUsbPrinterInfosCompleted(bool commsOk);
    void readSettingsCompleted(bool commsOk, QString resultingError);
    void writeSettingsCompleted(bool commsOk, QString resultingError);
    void readLimitsCompleted(bool commsOk, QString resultingError);
    void readErrorsCompleted(bool commsOk, QString resultingError);
    void calibrateDyeCtrlCompleted(bool commsOk, QString resultingError);
    void clearErrorCompleted(bool commsOk, QString resultingError);
    void powerDownCompleted(bool commsOk, QString resultingError);
    void loadAllCompleted(bool commsOk, QString resultingError);
    void testPrintCompleted(bool commsOk, QString resultingError);
    void moveCardCompleted(bool commsOk, int position, QString resultingError);
    void printPRNCompleted(bool commsOk);
    // A card job's completion carries the printer's error record after the
    // job: the job itself has no reply, a refusal shows only there.
    void printImageCompleted(bool commsOk, QString resultingError);
    void magWriteCompleted(bool commsOk, QString resultingError);
    void magReadCompleted(bool commsOk, int numBits0, const QByteArray& data0, int numBits1,
        const QByteArray& data1, int numBits2, const QByteArray& data2, QString resultingError);
    void updateGlintmarkCompleted(bool commsOk, QString resultingError);
    void getGlintmarkPreviewCompleted(bool commsOk, const QImage& image, QString resultingError);
    void updateSoftwareCompleted(bool commsOk, QString resultingError);
    void invalidSoftwareUpdate();
    void getReportCompleted(bool commsOk, const QByteArray& report, QString resultingError);
    // The bundle's bytes (empty unless it was collected) and the printer's serial, for the file name.
    void supportBundleCompleted(
        bool commsOk, const QByteArray& bundle, QString serial, QString resultingError);

private:
    std::unique_ptr<Kestrum::Comms> comms;
    std::shared_ptr<recordings::RecordingFile> recording; // null while none runs
};
