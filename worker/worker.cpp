/*
 * Carries out one printer request per call and answers by signal. A handler first checks its
 * arguments or reads its file, then hands a lambda to onPrinter, which opens the device through
 * getPrinter, runs the lambda and closes the device again. The bool in a completion tells only
 * whether the exchange with the printer held: a request refused beforehand reports true after an
 * error message, and a fault the printer itself reports travels as true together with its error
 * record. Maps and lists passed by pointer stay the caller's and must live until the completion.
 */
#include "worker.h"

#include "card_job_wait.h"
#include "file_contents.h"
#include "image_job.h"
#include "mag_job.h"
#include "printer_access.h"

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

// Why an exchange failed, as the user is told: each cause has its own
// sentence; a failure the library does not name keeps the operation's own.
QString failureSentence(Printer::Failure failure, const QString& name, const QString& lostContact)
{
    switch (failure) {
    case Printer::Failure::Disconnected:
        return PrinterAccess::printerDisconnected(name);
    case Printer::Failure::NoAnswer:
        return PrinterAccess::printerDidNotAnswer(name);
    case Printer::Failure::DamagedReply:
        return PrinterAccess::printerReplyDamaged(name);
    // None can arrive with a failed operation, for instance when a handler's lambda returns false
    // for a reason of its own. It leaves the switch and gets the sentence of the operation, as
    // would a value not listed here.
    case Printer::Failure::None:
        break;
    }
    return lostContact;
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
    // getPrinter has already told the user why it returned null, so nothing is emitted here; a
    // second message would report the same failure twice.
    if (!printer)
        return false;
    // The observer holds worker by reference. That holds good because the printer is local to this
    // call and is destroyed before the call returns, while worker outlives it.
    printer->setProgressObserver([&worker](std::uint64_t done, std::uint64_t total) {
        emit worker.transferProgress(qint64(done), qint64(total));
    });
    const bool ok = operation(*printer);
    // Must be read after the operation and before reset(), which destroys the object that knows
    // the cause. A printer that is no longer open counts as disconnected, whatever its last
    // failure says.
    const Printer::Failure failure
        = printer->isOpen() ? printer->lastFailure() : Printer::Failure::Disconnected;
    printer.reset();
    if (!ok)
        emit worker.workErrorMessage(failureSentence(failure, name, lostContact));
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

// What the printer's error record says went wrong: its detailed description,
// else its brief one.
QString errorRecordReason(const std::string& record)
{
    // The fields are separated by tabs and counted from 0. Writing | for the tab, "7|Jam|Card
    // stuck" gives "Card stuck" and "7|Jam" gives "Jam". QStringList::value returns an empty
    // string past the end, so a short record is no error, and one without tabs gives an empty
    // reason.
    const QStringList fields = QString::fromStdString(record).split(QLatin1Char('\t'));
    const QString detail = fields.value(2).trimmed();
    return detail.isEmpty() ? fields.value(1).trimmed() : detail;
}

// Bytes written per call when sending a file: each call gets the library's
// full write timeout, so a large file on a slow link is not cut off.
constexpr qint64 PrnChunkBytes = 1 << 20;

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

// Defined here, where Kestrum::Comms is a complete type, as destroying the unique_ptr to it
// requires.
Worker::~Worker() = default;

// Returns an open printer that the caller owns, or null after emitting the reason. Callers can
// therefore stop on null without a message of their own.
std::unique_ptr<Printer> Worker::getPrinter(const QString& name, const QString& /*unused*/)
{
    if (name.isEmpty()) {
        emit workErrorMessage(tr("No printer is selected. Choose a USB printer or enter an IP address."));
        return nullptr;
    }
    const std::string target = name.toStdString();
    // The form of the name alone picks the connection: an IPv4 address goes to the raw network
    // port, and whatever isIpv4Address refuses is looked up as a USB printer.
    if (PrinterAccess::isIpv4Address(name)) {
        auto printer = comms->getEthernetPrinter(target, Kestrum::Port::Raw);
        if (!printer)
            emit workErrorMessage(
                PrinterAccess::networkOpenFailure(name, static_cast<int>(Kestrum::Port::Raw)));
        return printer;
    }
    auto printer = comms->getUsbPrinter(target);
    if (!printer)
        emit workErrorMessage(PrinterAccess::usbOpenFailure(name));
    return printer;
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
    const bool ok = onPrinter(*this, name, tr("Couldn't write the settings of printer %1.").arg(name),
        [&](Printer& p) { return p.writeSettings(*settings, error, timeout); });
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
    std::string error;
    const bool ok = onPrinter(*this, name, tr("Couldn't print a test card on printer %1.").arg(name),
        [&](Printer& p) { return p.testPrint(TestId(test), error); });
    emit testPrintCompleted(ok, errorRecord(ok, error));
}

void Worker::moveCard(QString name, int action)
{
    using Kestrum::MoveCardAction;
    if (!knownValue<MoveCardAction>(action)) {
        emit workErrorMessage(tr("Unknown card movement %1.").arg(action));
        emit moveCardCompleted(true, static_cast<int>(Kestrum::CardPosition::Other), QString());
        return;
    }
    std::string error;
    // Starts as Other so that the completion carries a defined position even when the printer
    // could not be opened and the lambda never ran.
    Kestrum::CardPosition position = Kestrum::CardPosition::Other;
    const bool ok = onPrinter(*this, name, tr("Couldn't move the card in printer %1.").arg(name),
        [&](Printer& p) { return p.moveCard(MoveCardAction(action), position, error); });
    const bool eject = MoveCardAction(action) == MoveCardAction::Eject;
    // Two levels of failure are kept apart. When ok is false, onPrinter or getPrinter has already
    // spoken and neither branch runs; when ok is true, a filled record means the exchange worked
    // but the card did not move as asked.
    if (ok && !error.empty())
        emit workErrorMessage(eject
                ? tr("The printer did not eject the card: %1").arg(errorRecordReason(error))
                : tr("The printer did not move the card: %1").arg(errorRecordReason(error)));
    else if (ok)
        emit workLogMessage(eject ? tr("Card ejected.") : tr("Card moved."));
    emit moveCardCompleted(ok, static_cast<int>(position), errorRecord(ok, error));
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
    const bool ok = onPrinter(
        *this, name, tr("Couldn't send \"%1\" to printer %2.").arg(filePath, name), [&](Printer& p) {
            for (qint64 sent = 0; sent < file.size();) {
                // The last piece is whatever remains: 2,621,440 bytes go out as 1,048,576,
                // 1,048,576 and 524,288. The cap also keeps length within an int, so the cast
                // below loses nothing however large the file is.
                const qint64 length = std::min(PrnChunkBytes, file.size() - sent);
                if (!p.write(file.data() + sent, int(length)))
                    return false;
                sent += length;
            }
            return true;
        });
    if (ok)
        emit workLogMessage(tr("%1 sent to the printer.").arg(filePath));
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
    // Declared outside the lambda because onPrinter passes back only a bool, taken from commsOk,
    // while the messages below need the record, the done flag and the card count.
    CardJobOutcome outcome;
    const bool ok
        = onPrinter(*this, name, tr("Couldn't send the card to printer %1.").arg(name), [&](Printer& p) {
              outcome = printCardAndWait(
                  p, job.printOptions(), job.imageData(), Kestrum::MagData(), options.copies);
              return outcome.commsOk;
          });
    // The order matters: a record explains why printing stopped, so it is tested before done.
    // Without a record, done being false means the wait ended first; with 5 copies and 3 cards
    // made the user reads "3 of 5", and the completion still carries true with an empty record.
    if (ok && !outcome.error.empty())
        emit workErrorMessage(
            tr("The printer did not print the image: %1").arg(errorRecordReason(outcome.error)));
    else if (ok && !outcome.done)
        emit workErrorMessage(
            tr("The printer is still printing: %1 of %2 cards are out and none came out while "
               "waiting. Check the printer before sending another job.")
                .arg(outcome.cardsMade)
                .arg(options.copies));
    else if (ok)
        emit workLogMessage(tr("Image printed on %n card(s).", nullptr, options.copies));
    emit printImageCompleted(ok, errorRecord(ok, outcome.error));
}

void Worker::magWrite(QString name, Worker::MagOptions options)
{
    const MagJob job(options);
    if (!job.problem().isEmpty()) {
        emit workErrorMessage(job.problem());
        emit magWriteCompleted(true, QString());
        return;
    }
    CardJobOutcome outcome;
    const bool ok = onPrinter(
        *this, name, tr("Couldn't send the magnetic data to printer %1.").arg(name), [&](Printer& p) {
            // The job runs as a print of one card with empty image data, so it shares the waiting
            // and the outcome of printImage. With a single card the messages need no count.
            outcome = printCardAndWait(p, job.printOptions(), Kestrum::ImageData(), job.magData(), 1);
            return outcome.commsOk;
        });
    if (ok && !outcome.error.empty())
        emit workErrorMessage(
            tr("The printer did not write the magnetic stripe: %1").arg(errorRecordReason(outcome.error)));
    else if (ok && !outcome.done)
        emit workErrorMessage(tr("The printer is still encoding the card: it did not come out while waiting. "
                                 "Check the printer before sending another job."));
    else if (ok)
        emit workLogMessage(tr("Magnetic stripe written."));
    emit magWriteCompleted(ok, errorRecord(ok, outcome.error));
}

void Worker::magRead(QString name, int direction)
{
    if (direction != 0 && direction != 1) {
        emit workErrorMessage(tr("Unknown magnetic read direction %1 (0 ISO, 1 JIS-2).").arg(direction));
        emit magReadCompleted(true, 0, QByteArray(), 0, QByteArray(), 0, QByteArray(), QString());
        return;
    }
    const Kestrum::KeyValStore readOptions = { { "direction", std::to_string(direction) } };
    Kestrum::MagData data;
    std::string error;
    const bool ok = onPrinter(*this, name, tr("Couldn't read the magnetic stripe in printer %1.").arg(name),
        [&](Printer& p) { return p.magRead(readOptions, data, error); });
    const auto& t = data.tracks;
    // Each count is the size of the track before packing, not the length of the byte array beside
    // it, so the receiver can tell how much of the packed data belongs to the track.
    emit magReadCompleted(ok, int(t[0].size()), MagBits::pack(t[0]), int(t[1].size()), MagBits::pack(t[1]),
        int(t[2].size()), MagBits::pack(t[2]), errorRecord(ok, error));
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
    std::vector<std::uint8_t> file;
    QString problem;
    if (!FileContents::read(fileName, file, &problem)) {
        // Nothing was sent: the page may offer the upload again.
        emit workErrorMessage(problem);
        emit invalidSoftwareUpdate();
        return;
    }
    // Starts true so that only an explicit refusal by updateSoftware counts as an invalid file,
    // and not a printer that could not be opened.
    bool valid = true;
    std::string error;
    const bool ok = onPrinter(*this, name, tr("Couldn't send the software update to printer %1.").arg(name),
        [&](Printer& p) { return p.updateSoftware(file, error, &valid); });
    // Each call ends in exactly one of two signals: invalidSoftwareUpdate when the file was
    // unreadable or refused, otherwise updateSoftwareCompleted. A receiver that waits for the
    // second alone would wait forever after a refused file.
    if (ok && !valid) {
        emit workErrorMessage(tr("\"%1\" is not a printer software update; nothing was sent.").arg(fileName));
        emit invalidSoftwareUpdate();
        return;
    }
    emit updateSoftwareCompleted(ok, errorRecord(ok, error));
}

void Worker::getReport(QString name)
{
    std::vector<std::uint8_t> report;
    std::string error;
    const bool ok = onPrinter(*this, name, tr("Couldn't fetch the report of printer %1.").arg(name),
        [&](Printer& p) { return p.getReport(report, error); });
    // This constructor copies the bytes, so the signal's array does not depend on the local
    // vector, and a report of size 0 gives an empty array.
    emit getReportCompleted(ok, QByteArray(reinterpret_cast<const char*>(report.data()), int(report.size())),
        errorRecord(ok, error));
}
