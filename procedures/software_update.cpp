#include "software_update.h"

#include "printer_commands.h"

#include <QCoreApplication>

#include <thread>

namespace {

QString text(const char* source)
{
    return QCoreApplication::translate("SoftwareUpdate", source);
}

constexpr const char* VersionKey = "id-version-system";

// The version the printer reports; empty when it reports none or the read failed.
QString systemVersion(Kestrum::Printer& printer, bool& ok)
{
    Kestrum::KeyValStore settings = { { VersionKey, "" } };
    std::string error;
    ok = printer.readSettings(settings, error, 0);
    return ok ? QString::fromStdString(settings[VersionKey]) : QString();
}

// The printer has come back with the new software: the version the image
// names, or, when it names none, any other than before.
bool installed(const SoftwareUpdate& update, const QString& before, const QString& now)
{
    if (now.isEmpty())
        return false;
    return update.label.version.empty() ? now != before : now == QString::fromStdString(update.label.version);
}

void waitForRestart(const SoftwareUpdate& update, const SoftwareUpdateWait& wait, ProcedureSink& sink,
    SoftwareUpdateResult& result)
{
    const auto giveUp = std::chrono::steady_clock::now() + wait.limit;
    bool answered = false;
    for (;;) {
        if (sink.cancelRequested()) {
            result.ending = ProcedureResult::Ending::Cancelled;
            result.sentence = text("Stopped waiting for the printer to restart. It has the update and installs "
                                   "it on its own; read its version once it answers again.");
            return;
        }
        // The printer drops its connection while it installs and restarts: a
        // new session is tried until one answers with the version.
        if (std::unique_ptr<Kestrum::Printer> printer = wait.reopen()) {
            std::string error;
            bool ok = printer->waitForPrinter(error);
            const QString now = ok ? systemVersion(*printer, ok) : QString();
            answered = answered || ok;
            if (ok)
                result.versionAfter = now;
            if (ok && installed(update, result.versionBefore, now)) {
                result.ending = ProcedureResult::Ending::Done;
                result.sentence = text("System software: %1 -> %2").arg(result.versionBefore, now);
                return;
            }
        }
        if (std::chrono::steady_clock::now() + wait.pollInterval > giveUp)
            break;
        std::this_thread::sleep_for(wait.pollInterval);
    }
    const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(wait.limit).count();
    result.ending = ProcedureResult::Ending::Unfinished;
    result.sentence = answered
        ? text("The printer still reports version %1 %2 s after the software update; check the printer's "
               "display.")
              .arg(result.versionAfter)
              .arg(seconds)
        : text("The printer did not answer within %1 s of the software update; check it, then read its "
               "version.")
              .arg(seconds);
}

// What the printer runs after a transfer that failed: a printer takes an
// image only whole, so one cut off halfway changed nothing. (How far it got is
// not said: progress is reported a few times a second, not per block.)
QString cutOffSentence(bool sentWhole, const QString& versionBefore)
{
    if (sentWhole)
        return text("The connection failed after the whole software update was sent: the printer may be "
                    "installing it; read its version once it answers.");
    return versionBefore.isEmpty()
        ? text("The connection failed while the software update was sent: the printer does not take part of an "
               "image and still runs the software it ran.")
        : text("The connection failed while the software update was sent: the printer does not take part of an "
               "image and still runs the software it ran, version %1.")
              .arg(versionBefore);
}

} // namespace

SoftwareUpdateResult installSoftware(Kestrum::Printer& printer, const SoftwareUpdate& update,
    const SoftwareUpdateWait& wait, ProcedureSink& sink)
{
    SoftwareUpdateResult result;
    if (wait.reopen) {
        bool ok = false;
        result.versionBefore = systemVersion(printer, ok);
        if (!ok) {
            result.failure = failureOf(printer);
            return result;
        }
    }
    std::uint64_t bytesSent = 0;
    printer.setProgressObserver([&sink, &bytesSent](std::uint64_t done, std::uint64_t total) {
        bytesSent = done;
        sink.progress(qint64(done), qint64(total));
    });
    bool valid = true;
    std::string error;
    const bool sent = printer.updateSoftware(update.image, error, &valid);
    printer.setProgressObserver({});
    if (!sent && valid) {
        result.failure = failureOf(printer);
        // A printer answers an update before it restarts, so an answer lost
        // after the whole image says the link broke; whether the printer took
        // the image only its version will tell, once it answers again.
        const bool sentWhole = bytesSent >= update.image.size();
        result.sentence = cutOffSentence(sentWhole, result.versionBefore);
        return result;
    }
    if (!valid) {
        result.ending = ProcedureResult::Ending::NotSent;
        result.sentence = text("\"%1\" is not a printer software update; nothing was sent.").arg(update.path);
        return result;
    }
    result.record = ErrorRecord::parse(error);
    if (result.record.refusesCommand()) {
        result.ending = ProcedureResult::Ending::PrinterRefused;
        result.sentence = text("The printer refused the software update: %1").arg(result.record.explanation());
        return result;
    }
    if (!wait.reopen) {
        result.ending = ProcedureResult::Ending::Done;
        result.sentence = text("Sent %1 (%2 bytes); the printer installs it and restarts.")
                              .arg(update.path)
                              .arg(qulonglong(update.image.size()));
        return result;
    }
    sink.activity(text("Sent %1; waiting for the printer to restart.").arg(update.path));
    waitForRestart(update, wait, sink, result);
    return result;
}
