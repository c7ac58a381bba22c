#include "worker.h"

#include "card_job_wait.h"
#include "file_contents.h"
#include "image_job.h"
#include "mag_job.h"
#include "mag_read.h"
#include "print_file.h"
#include "printer_access.h"
#include "printer_commands.h"
#include "printer_doctor.h"
#include "report.h"
#include "settings_backup.h"
#include "software_update.h"
#include "support_bundle_collect.h"
#include "worker_sink.h"

#include <recording_file.h>
#include <session_recorder.h>

#include <QJsonDocument>
#include <QMetaType>
#include <QStringList>

#include <algorithm>

using Kestrum::Printer;

namespace {

// The printer's error record as a completion carries it: a failed exchange
// read none (the library names a lost printer in the error text, which is
// not a record and is reported by workErrorMessage instead).
QString errorRecord(bool ok, const std::string& error)
{
    // With ok true, an empty result means the reply carried no error text. With ok false the text
    // is dropped, so a receiver never parses a transport message as a record.
    return ok ? QString::fromStdString(error) : QString();
}

// Opens the printer, runs one library operation and closes the printer again
// before the caller emits its completion, so the next request (which may
// already be queued) finds the device free. False when the printer could not
// be opened or the exchange failed; the failure is logged with lostContact,
// or as a disconnection when the printer went away.
template <typename Operation>
bool onPrinter(Worker& worker, const QString& name, const QString& lostContact, Operation&& operation)
{
    std::unique_ptr<Printer> printer = worker.getPrinter(name, QString());
    if (!printer)
        return false;
    printer->setProgressObserver([&worker](std::uint64_t done, std::uint64_t total) {
        emit worker.transferProgress(qint64(done), qint64(total));
    });
    const bool ok = operation(*printer);
    const Printer::Failure failure
        = printer->isOpen() ? printer->lastFailure() : Printer::Failure::Disconnected;
    printer.reset();
    if (!ok)
        emit worker.workErrorMessage(PrinterAccess::exchangeFailure(failure, name, lostContact));
    return ok;
}

// A request value that the library would refuse without sending anything;
// caught here so that it is not mistaken for a lost printer.
template <typename Enumeration> bool knownValue(int value)
{
    // Relies on toText giving an empty text for a number outside the enumeration, and a text for
    // each valid one. A new enumerator without a text would be refused here.
    return !Kestrum::toText(static_cast<Enumeration>(value)).empty();
}

// A procedure's ending as the log shows it: done on the log, anything else
// the printer said on the error line. A failed exchange has been said by
// onPrinter already; what it cut short, if the procedure can tell, follows.
void tell(Worker& worker, const ProcedureResult& result)
{
    if (result.succeeded())
        emit worker.workLogMessage(result.sentence);
    else if (result.commsOk() || !result.sentence.isEmpty())
        emit worker.workErrorMessage(result.sentence);
}

} // namespace

Worker::Worker(QObject* parent)
    : QObject(parent)
    , comms(std::make_unique<Kestrum::Comms>())
{
    // Queued connections copy their arguments and need the types registered under the names used
    // in the signatures. Without this, a request carrying these options from another thread would
    // not be delivered.
    qRegisterMetaType<Worker::ImageOptions>("Worker::ImageOptions");
    qRegisterMetaType<Worker::MagOptions>("Worker::MagOptions");
}

// A recording still running when the program closes is completed, on this
// thread, as the worker goes.
Worker::~Worker()
{
    stopRecording();
}

std::unique_ptr<Printer> Worker::getPrinter(const QString& name, const QString& /*unused*/)
{
    if (name.isEmpty()) {
        emit workErrorMessage(tr("No printer is selected. Choose a USB printer or enter an IP address."));
        return nullptr;
    }
    const std::string target = name.toStdString();
    Kestrum::OpenOptions options;
    std::shared_ptr<recordings::SessionRecorder> recorded;
    if (recording) {
        recorded = std::make_shared<recordings::SessionRecorder>(recording);
        options.traffic = recordings::recordingObserver(recorded);
    }
    std::unique_ptr<Printer> printer;
    const bool overNetwork = PrinterAccess::isIpv4Address(name);
    if (overNetwork) {
        printer = comms->getEthernetPrinter(target, Kestrum::Port::Raw, options);
        if (!printer)
            emit workErrorMessage(
                PrinterAccess::networkOpenFailure(name, static_cast<int>(Kestrum::Port::Raw)));
    } else {
        printer = comms->getUsbPrinter(target, options);
        if (!printer)
            emit workErrorMessage(PrinterAccess::usbOpenFailure(name));
    }
    if (printer && recorded)
        recorded->opened(target, overNetwork ? "tcp" : "usb");
    return printer;
}

void Worker::startRecording(QString path, QString program, qulonglong payloadLimit)
{
    if (recording) {
        emit recordingStarted(
            path, tr("A recording runs already, into \"%1\". Stop it first.").arg(recording->path()));
        return;
    }
    auto file = std::make_shared<recordings::RecordingFile>(path);
    recordings::Header header;
    header.program = program;
    header.payloadLimit = payloadLimit;
    QString problem;
    if (!file->open(header, &problem)) {
        emit recordingStarted(path, problem);
        return;
    }
    recording = std::move(file);
    emit recordingStarted(path, QString());
}

void Worker::stopRecording()
{
    if (!recording)
        return;
    // Sessions still open hold the file until their printer closes; each slot
    // closes its printer before it returns, so none is open here.
    const std::shared_ptr<recordings::RecordingFile> file = std::move(recording);
    QString problem;
    if (file->finish(&problem))
        emit recordingStopped(true, tr("The session was recorded in \"%1\".").arg(file->path()));
    else
        emit recordingStopped(false, problem + QLatin1Char(' ') + tr("The session was not recorded."));
}

// Goes straight to comms and not through onPrinter, since it opens no single printer. The found
// list replaces what the caller's vector held and is complete before the signal is emitted.
void Worker::getUsbPrinterInfos(std::vector<Kestrum::UsbPrinterInfo>* infos)
{
    if (!infos) {
        emit workErrorMessage(tr("No list was given for the USB printers found."));
        emit getUsbPrinterInfosCompleted(true);
        return;
    }
    *infos = comms->getUsbPrinterInfos();
    emit getUsbPrinterInfosCompleted(true);
}

// The null test comes before the printer is opened, because the lambda dereferences the pointer.
// The lambda may capture locals by reference: onPrinter runs it before returning, so error is
// filled by the time the completion is built.
void Worker::readSettingsWithTimeout(QString name, Kestrum::KeyValStore* settings, unsigned timeout)
{
    if (!settings) {
        emit workErrorMessage(tr("Null settings map."));
        emit readSettingsCompleted(true, QString());
        return;
    }
    std::string error;
    const bool ok = onPrinter(*this, name, tr("Couldn't read the settings of printer %1.").arg(name),
        [&](Printer& p) { return p.readSettings(*settings, error, timeout); });
    emit readSettingsCompleted(ok, errorRecord(ok, error));
}

void Worker::writeSettingsWithTimeout(QString name, Kestrum::KeyValStore* settings, unsigned timeout)
{
    if (!settings) {
        emit workErrorMessage(tr("Null settings map."));
        emit writeSettingsCompleted(true, QString());
        return;
    }
    std::string error;
    // A failed exchange empties the map; what was asked for is kept to
    // compare with what the printer holds afterwards.
    const Kestrum::KeyValStore wanted = *settings;
    const bool ok = onPrinter(*this, name, tr("Couldn't write the settings of printer %1.").arg(name),
        [&](Printer& p) { return p.writeSettings(*settings, error, timeout); });
    if (!ok) {
        // The write may have been taken whole, in part or not at all.
        const std::unique_ptr<Printer> again = getPrinter(name, QString());
        emit workErrorMessage(checkInterruptedWrite(again.get(), wanted).sentence);
    }
    emit writeSettingsCompleted(ok, errorRecord(ok, error));
}

void Worker::readSettingLimits(QString name, Kestrum::KeyLimitStore* limits)
{
    if (!limits) {
        emit workErrorMessage(tr("Null settings map."));
        emit readLimitsCompleted(true, QString());
        return;
    }
    std::string error;
    const bool ok = onPrinter(*this, name, tr("Couldn't read the setting limits of printer %1.").arg(name),
        [&](Printer& p) { return p.readSettingLimits(*limits, error, 0); });
    emit readLimitsCompleted(ok, errorRecord(ok, error));
}

void Worker::readErrors(QString name, Kestrum::KeyValStore* errors)
{
    if (!errors) {
        emit workErrorMessage(tr("Null settings map."));
        emit readErrorsCompleted(true, QString());
        return;
    }
    // "error" is not a setting: the record arrives as the reply's error text.
    // Any other keys in the set are read as settings in the same exchange.
    Kestrum::KeyValStore others = *errors;
    // Works on a copy, so the caller's set stays as it was if the exchange fails. A set holding
    // just "error" leaves others empty, yet the exchange still takes place because its reply
    // brings the record.
    others.erase("error");
    std::string error;
    const bool ok = onPrinter(*this, name, tr("Couldn't read the errors of printer %1.").arg(name),
        [&](Printer& p) { return p.readSettings(others, error, 0); });
    if (ok) {
        for (const auto& [key, value] : others)
            (*errors)[key] = value;
        (*errors)["error"] = error;
    }
    emit readErrorsCompleted(ok, errorRecord(ok, error));
}

void Worker::calibrateDyeCtrl(QString name, Kestrum::KeyValStore* results)
{
    if (!results) {
        emit workErrorMessage(tr("Null settings map."));
        emit calibrateDyeCtrlCompleted(true, QString());
        return;
    }
    std::string error;
    const bool ok
        = onPrinter(*this, name, tr("Lost contact with printer %1 during the dye calibration.").arg(name),
            [&](Printer& p) { return p.calibrateDyeCtrl(*results, error); });
    emit calibrateDyeCtrlCompleted(ok, errorRecord(ok, error));
}

// The number is checked before the cast and before the printer is opened. powerDown, loadAll,
// testPrint and moveCard follow the same order with their own enumerations.
void Worker::clearError(QString name, int action)
{
    using Kestrum::ClearErrorAction;
    if (!knownValue<ClearErrorAction>(action)) {
        emit workErrorMessage(tr("Unknown error clearing action %1.").arg(action));
        emit clearErrorCompleted(true, QString());
        return;
    }
    std::string error;
    const bool ok = onPrinter(*this, name, tr("Couldn't clear the error of printer %1.").arg(name),
        [&](Printer& p) { return p.clearError(ClearErrorAction(action), error); });
    emit clearErrorCompleted(ok, errorRecord(ok, error));
}

void Worker::powerDown(QString name, int action)
{
    using Kestrum::PowerDownAction;
    if (!knownValue<PowerDownAction>(action)) {
        emit workErrorMessage(tr("Unknown power down action %1.").arg(action));
        emit powerDownCompleted(true, QString());
        return;
    }
    std::string error;
    const bool ok = onPrinter(*this, name, tr("Couldn't power down printer %1.").arg(name),
        [&](Printer& p) { return p.powerDown(PowerDownAction(action), error); });
    emit powerDownCompleted(ok, errorRecord(ok, error));
}

void Worker::loadAll(QString name, int store)
{
    using Kestrum::Store;
    if (!knownValue<Store>(store)) {
        emit workErrorMessage(tr("Unknown settings store %1.").arg(store));
        emit loadAllCompleted(true, QString());
        return;
    }
    std::string error;
    const bool ok = onPrinter(*this, name, tr("Couldn't restore the settings of printer %1.").arg(name),
        [&](Printer& p) { return p.load(Store(store), error); });
    emit loadAllCompleted(ok, errorRecord(ok, error));
}

void Worker::testPrint(QString name, int test)
{
    using Kestrum::TestId;
    if (!knownValue<TestId>(test)) {
        emit workErrorMessage(tr("Unknown test card %1.").arg(test));
        emit testPrintCompleted(true, QString());
        return;
    }
    ProcedureResult result;
    const bool ok = onPrinter(*this, name, tr("Couldn't print a test card on printer %1.").arg(name),
        [&](Printer& p) { return (result = printTestCard(p, TestId(test))).commsOk(); });
    tell(*this, result);
    emit testPrintCompleted(ok, ok ? result.record.text : QString());
}

void Worker::moveCard(QString name, int action)
{
    using Kestrum::MoveCardAction;
    if (!knownValue<MoveCardAction>(action)) {
        emit workErrorMessage(tr("Unknown card movement %1.").arg(action));
        emit moveCardCompleted(true, static_cast<int>(Kestrum::CardPosition::Other), QString());
        return;
    }
    MoveCardResult result;
    const bool ok = onPrinter(*this, name, tr("Couldn't move the card in printer %1.").arg(name),
        [&](Printer& p) { return (result = ::moveCard(p, MoveCardAction(action))).commsOk(); });
    tell(*this, result);
    emit moveCardCompleted(ok, static_cast<int>(result.position), ok ? result.record.text : QString());
}

void Worker::sendPrn(QString name, QString filePath)
{
    FileBytes file;
    QString problem;
    if (!file.open(filePath, &problem)) {
        emit workErrorMessage(problem);
        emit printPRNCompleted(true);
        return;
    }
    emit workLogMessage(tr("Sending %1 (%2 bytes)...").arg(filePath).arg(file.size()));
    WorkerSink sink(*this);
    ProcedureResult result;
    const bool ok = onPrinter(*this, name, tr("Couldn't send \"%1\" to printer %2.").arg(filePath, name),
        [&](Printer& p) { return (result = sendPrintFile(p, file.data(), file.size(), filePath, sink)).commsOk(); });
    tell(*this, result);
    emit printPRNCompleted(ok);
}

void Worker::printImage(QString name, const QImage& image, Worker::ImageOptions options, QString fileName)
{
    const ImageJob job(image, options);
    if (!job.problem().isEmpty()) {
        emit workErrorMessage(job.problem());
        emit printImageCompleted(true, QString());
        return;
    }
    emit workLogMessage(
        fileName.isEmpty() ? tr("Printing the image...") : tr("Printing the image %1...").arg(fileName));
    WorkerSink sink(*this);
    CardJobResult result;
    const bool ok = onPrinter(*this, name, tr("Couldn't send the card to printer %1.").arg(name), [&](Printer& p) {
        result = runCardJob(p, CardJobKind::Image, job.printOptions(), job.imageData(), Kestrum::MagData(),
            options.copies, sink);
        return result.commsOk();
    });
    tell(*this, result);
    emit printImageCompleted(ok, ok ? result.record.text : QString());
}

void Worker::magWrite(QString name, Worker::MagOptions options)
{
    const MagJob job(options);
    if (!job.problem().isEmpty()) {
        emit workErrorMessage(job.problem());
        emit magWriteCompleted(true, QString());
        return;
    }
    WorkerSink sink(*this);
    CardJobResult result;
    const bool ok = onPrinter(
        *this, name, tr("Couldn't send the magnetic data to printer %1.").arg(name), [&](Printer& p) {
            result = runCardJob(
                p, CardJobKind::MagneticStripe, job.printOptions(), Kestrum::ImageData(), job.magData(), 1, sink);
            return result.commsOk();
        });
    tell(*this, result);
    emit magWriteCompleted(ok, ok ? result.record.text : QString());
}

void Worker::magRead(QString name, int direction)
{
    if (direction != 0 && direction != 1) {
        emit workErrorMessage(tr("Unknown magnetic read direction %1 (0 ISO, 1 JIS-2).").arg(direction));
        emit magReadCompleted(true, 0, QByteArray(), 0, QByteArray(), 0, QByteArray(), QString());
        return;
    }
    // The page shows the tracks and the record; a read has no line of its own.
    MagReadResult result;
    const bool ok = onPrinter(*this, name, tr("Couldn't read the magnetic stripe in printer %1.").arg(name),
        [&](Printer& p) { return (result = readMagStripe(p, direction == 1)).commsOk(); });
    const auto& t = result.data.tracks;
    emit magReadCompleted(ok, int(t[0].size()), MagBits::pack(t[0]), int(t[1].size()), MagBits::pack(t[1]),
        int(t[2].size()), MagBits::pack(t[2]), ok ? result.record.text : QString());
}

void Worker::updateGlintmark(QString name, int slot, const QByteArray& jfifData)
{
    // The range constructor converts char by char: a byte 0xFF, held as -1 where char is signed,
    // becomes 255, so the image data arrives unchanged.
    const std::vector<std::uint8_t> image(jfifData.begin(), jfifData.end());
    std::string error;
    const bool ok = onPrinter(*this, name, tr("Couldn't store the Glintmark image in printer %1.").arg(name),
        [&](Printer& p) { return p.updateGlintmark(slot, image, error); });
    emit updateGlintmarkCompleted(ok, errorRecord(ok, error));
}

void Worker::getGlintmarkPreview(QString name, int slot)
{
    std::vector<std::uint8_t> bytes;
    std::string error;
    const bool ok
        = onPrinter(*this, name, tr("Couldn't fetch the Glintmark preview from printer %1.").arg(name),
            [&](Printer& p) { return p.getGlintmarkPreview(slot, bytes, error); });
    QImage preview;
    // Decoding waits until the printer is closed. A null preview with ok true has two causes: no
    // bytes came, which is passed on without a message, or the bytes could not be decoded, which
    // is reported.
    if (ok && !bytes.empty()) {
        preview = QImage::fromData(bytes.data(), int(bytes.size()));
        if (preview.isNull())
            emit workErrorMessage(
                tr("The preview of Glintmark slot %1 isn't an image that can be shown.").arg(slot));
    }
    emit getGlintmarkPreviewCompleted(ok, preview, errorRecord(ok, error));
}

void Worker::updateSoftware(QString name, QString fileName)
{
    // The window checked the file and its fit before asking; only what the
    // library refuses is checked again here.
    SoftwareUpdate update { fileName, {}, {} };
    QString problem;
    if (!FileContents::read(fileName, update.image, &problem)) {
        // Nothing was sent: the page may offer the upload again.
        emit workErrorMessage(problem);
        emit invalidSoftwareUpdate();
        return;
    }
    update.label = readSoftwareLabel(update.image);
    WorkerSink sink(*this);
    SoftwareUpdateResult result;
    const bool ok = onPrinter(*this, name, tr("Couldn't send the software update to printer %1.").arg(name),
        [&](Printer& p) { return (result = installSoftware(p, update, {}, sink)).commsOk(); });
    if (result.ending == ProcedureResult::Ending::NotSent) {
        emit workErrorMessage(result.sentence);
        emit invalidSoftwareUpdate();
        return;
    }
    tell(*this, result);
    emit updateSoftwareCompleted(ok, ok ? result.record.text : QString());
}

void Worker::getReport(QString name)
{
    // The page saves the report and says where; an empty one is its to say too.
    WorkerSink sink(*this);
    ReportResult result;
    const bool ok = onPrinter(*this, name, tr("Couldn't fetch the report of printer %1.").arg(name),
        [&](Printer& p) { return (result = fetchReport(p, sink)).commsOk(); });
    emit getReportCompleted(ok,
        QByteArray(reinterpret_cast<const char*>(result.report.data()), int(result.report.size())),
        ok ? result.record.text : QString());
}

void Worker::collectSupportBundle(QString name, QString program, const QByteArray& activityLog)
{
    WorkerSink sink(*this);
    SupportBundleRequest request;
    request.program = program;
    request.activityLog = activityLog;
    // The recording in progress goes in as far as it got.
    if (recording)
        request.recordingFile = recording->path();
    // The doctor walks while no session holds the printer, or it would find
    // this program among a USB device's holders.
    emit workLogMessage(tr("Walking the way to printer %1 as the doctor does...").arg(name));
    DoctorTarget target;
    if (PrinterAccess::isIpv4Address(name)) {
        target.ipAddress = name.toStdString();
        target.port = int(Kestrum::Port::Raw);
    }
    DoctorWalk doctor = walkToPrinter(*comms, target);
    doctor.steps.push_back({ "version", "", true, program.toStdString(), "" });
    request.doctor = QJsonDocument(doctorDocument(doctor)).toJson(QJsonDocument::Indented);
    SupportBundleResult result;
    const bool ok
        = onPrinter(*this, name, tr("Couldn't collect the support bundle from printer %1.").arg(name),
            [&](Printer& p) { return (result = ::collectSupportBundle(p, sink, request)).commsOk(); });
    tell(*this, result);
    emit supportBundleCompleted(ok, result.succeeded() ? result.bundle : QByteArray(), result.serial,
        ok ? result.record.text : QString());
}
