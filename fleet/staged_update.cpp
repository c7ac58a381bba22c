/*
 * Brings a list of printers to one software image, a limited number at a time. updateFleet probes
 * them all, settles those that are unreachable, of another model or already current, and queues
 * the rest for worker threads. Each worker sends the image, then polls the printer until the new
 * version shows or the restart limit runs out. What happens to a printer is gathered in its
 * PrinterUpdate, from which the summary line and the JSON report are made.
 */
#include "staged_update.h"

#include "ethernet_session.h"
#include "worker_threads.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QStringList>

#include <algorithm>
#include <mutex>
#include <thread>

namespace {

QString text(const char* source)
{
    return QCoreApplication::translate("StagedUpdate", source);
}

constexpr const char* VersionKey = "id-version-system";

// A reply that allows neither retry nor cancel refuses the command it answers;
// any other record was left by an earlier job and says nothing of this one.
bool refusesCommand(const std::string& errorRecord)
{
    // Fields are counted from 0, and one that is missing, empty or "false" allows nothing. A
    // record of three fields is therefore a refusal, while one whose field 3 is "true" is not. The
    // empty record is ruled out separately, as it would otherwise count as a refusal too.
    const QStringList fields = QString::fromStdString(errorRecord).split(QLatin1Char('\t'));
    const auto allowed = [&](int field) {
        return fields.size() > field && !fields.at(field).isEmpty()
            && fields.at(field) != QLatin1String("false");
    };
    return !errorRecord.empty() && !allowed(3) && !allowed(4);
}

// Holds what is the same for the whole run. Its methods are const and write only to the
// PrinterUpdate they are given, so the workers share one instance without a lock as long as each
// has its own printer.
class FleetUpdater {
public:
    FleetUpdater(const std::vector<std::uint8_t>& image, const StagedUpdateOptions& options)
        : image(image)
        , label(readSoftwareLabel(image))
        , options(options)
    {
    }

    // Who the printer is, and whether it takes the image at all.
    PrinterUpdate sorted(const ProbeResult& before) const
    {
        // NotStarted stands unless a check below replaces it, and marks the printers updateFleet
        // queues. The model is checked before the version, so a printer of another model is
        // reported as such even if its version matches.
        PrinterUpdate printer { before, UpdateOutcome::NotStarted, {}, {} };
        // This includes addresses the probe skipped after an interrupt; their detail then says
        // that the search was stopped.
        if (!before.answered()) {
            printer.outcome = UpdateOutcome::NotReached;
            printer.detail = describeOutcome(before);
        } else if (!label.fits(before.value("id-model-name"))) {
            printer.outcome = UpdateOutcome::OtherModel;
        } else if (!label.version.empty() && before.value(VersionKey) == label.version) {
            printer.outcome = UpdateOutcome::AlreadyCurrent;
        }
        return printer;
    }

    // Leaves the printer either Updated or Failed. The interrupt flag is not looked at here, so a
    // printer once begun is followed to its end.
    void update(PrinterUpdate& printer) const
    {
        const std::string& address = printer.before.address;
        // On failure send() has already set the outcome and the detail.
        if (!send(printer))
            return;
        // The printer restarts into the new software; until it answers with
        // the version the image names (or any other than before, when the
        // image names none) the update is not known to have taken.
        const std::string before = printer.before.value(VersionKey);
        // The limit starts after the transfer, so a slow transfer does not shorten the time for
        // the restart.
        const auto giveUp = std::chrono::steady_clock::now() + options.restartLimit;
        for (;;) {
            const ProbeResult now
                = probePrinter(address, options.probe.port, { VersionKey }, options.probe.deadlineMs);
            const std::string version = now.value(VersionKey);
            // If the image names 4.3.0, only that version will do; if it names none, a printer
            // that had 4.2.0 must report something else. The answered() check matters in the
            // second case, as a silent printer's empty version would also differ from the old one.
            if (now.answered() && (label.version.empty() ? version != before : version == label.version)) {
                printer.outcome = UpdateOutcome::Updated;
                printer.versionAfter = version;
                return;
            }
            // Gives up as soon as another pause would pass the limit: with 300 s allowed and 5 s
            // between polls, a check at 296 s is the last.
            if (std::chrono::steady_clock::now() + options.pollInterval > giveUp) {
                printer.outcome = UpdateOutcome::Failed;
                printer.versionAfter = version;
                // Only the last probe decides the wording: an answering printer kept the wrong
                // version, a silent one has not come back.
                printer.detail = now.answered()
                    ? text("still reports version %1 after %2 s; check the printer's display.")
                          .arg(QString::fromStdString(version))
                          .arg(options.restartLimit.count() / 1000)
                    : text("did not come back within %1 s (%2); check the printer.")
                          .arg(options.restartLimit.count() / 1000)
                          .arg(describeOutcome(now));
                return;
            }
            std::this_thread::sleep_for(options.pollInterval);
        }
    }

    const SoftwareLabel& softwareLabel() const { return label; }

private:
    // Transfers the image over a connection of its own. True means that the printer took it, not
    // yet that it runs it.
    bool send(PrinterUpdate& printer) const
    {
        auto session = std::make_unique<Kestrum::EthernetSession>(
            printer.before.address, Kestrum::Port(options.probe.port), options.probe.deadlineMs);
        // Set ahead of the checks so that each early return leaves Failed behind; update() sets
        // the final outcome after a successful transfer.
        printer.outcome = UpdateOutcome::Failed;
        if (!session->isOpen()) {
            printer.detail = text("could not be reached for the transfer; nothing was sent.");
            return false;
        }
        Kestrum::Printer connection(std::move(session));
        std::string error;
        if (!connection.updateSoftware(image, error, nullptr)) {
            printer.detail = text("the transfer broke off (the connection was lost or the printer did not "
                                  "confirm); check the printer, then update it again.");
            return false;
        }
        // A transfer that went through can still bring back an error record, and only one that
        // refuses the command counts against it.
        if (refusesCommand(error)) {
            printer.detail = text("the printer refused the image: %1").arg(errorBrief(error));
            return false;
        }
        return true;
    }

    // The image and the options are references and must outlive the updater; the label is its own
    // copy, read once.
    const std::vector<std::uint8_t>& image;
    const SoftwareLabel label;
    const StagedUpdateOptions& options;
};

} // namespace

const char* outcomeName(UpdateOutcome outcome)
{
    switch (outcome) {
    case UpdateOutcome::Updated:
        return "updated";
    case UpdateOutcome::AlreadyCurrent:
        return "already-current";
    case UpdateOutcome::OtherModel:
        return "other-model";
    case UpdateOutcome::NotReached:
        return "not-reached";
    case UpdateOutcome::Failed:
        return "failed";
    case UpdateOutcome::NotStarted:
        return "not-started";
    }
    return "";
}

// Returns one entry per address, in the order given. The event is called from the calling thread
// for printers settled by the probe, and from the workers for the queued ones.
std::vector<PrinterUpdate> updateFleet(const std::vector<std::string>& addresses,
    const std::vector<std::uint8_t>& image, const StagedUpdateOptions& options,
    const std::atomic<bool>* interrupt, const UpdateEvent& event)
{
    const FleetUpdater updater(image, options);
    const std::vector<ProbeResult> identities
        = probeAll(addresses, { "id-model-name", "id-printer-serial", VersionKey }, options.probe, interrupt);

    // The queue holds positions rather than pointers, because printers may move in memory while it
    // grows. It is complete before the workers start, so the references they take stay valid.
    std::vector<PrinterUpdate> printers;
    std::vector<std::size_t> queue;
    for (const ProbeResult& identity : identities) {
        printers.push_back(updater.sorted(identity));
        if (printers.back().outcome == UpdateOutcome::NotStarted && identity.answered())
            queue.push_back(printers.size() - 1);
    }
    // Keeps events from overlapping, so the receiver sees one at a time. The callback must not
    // wait for another printer's event, which needs the same lock.
    std::mutex reporting;
    const auto tell = [&](const PrinterUpdate& printer, bool started) {
        const std::lock_guard<std::mutex> lock(reporting);
        if (event)
            event(printer, started);
    };
    for (const PrinterUpdate& printer : printers)
        if (printer.outcome != UpdateOutcome::NotStarted)
            tell(printer, false);

    // The sessions and probes of the workers need this alive, and the one inside probeAll ended
    // with that call.
    const Kestrum::Comms sockets;
    std::atomic<std::size_t> next { 0 };
    const auto work = [&] {
        // The counter gives each queue position to one worker, so no two write to the same
        // printer.
        for (std::size_t index = next++; index < queue.size(); index = next++) {
            PrinterUpdate& printer = printers[queue[index]];
            // The loop goes on after an interrupt instead of returning, so each printer still
            // queued gets its detail and a closing event while its outcome stays NotStarted.
            if (interrupt && *interrupt) {
                printer.detail = text("not started: the update was interrupted.");
                tell(printer, false);
                continue;
            }
            tell(printer, true);
            updater.update(printer);
            tell(printer, false);
        }
    };
    // A parallel value of 0 still gives one thread for a filled queue, and 8 with three printers
    // queued gives three.
    runOnThreads(std::min<std::size_t>(std::max(1u, options.parallel), queue.size()), work);
    return printers;
}

QString updateSummaryLine(const PrinterUpdate& printer, const SoftwareLabel& label)
{
    const ProbeResult& before = printer.before;
    // A printer that never answered has no model or serial, and trimming drops the spaces they
    // would leave behind the address.
    const QString who = QStringLiteral("%1  %2 %3")
                            .arg(QString::fromStdString(before.address),
                                QString::fromStdString(before.value("id-model-name")),
                                QString::fromStdString(before.value("id-printer-serial")))
                            .trimmed();
    const QString from = QString::fromStdString(before.value(VersionKey));
    switch (printer.outcome) {
    case UpdateOutcome::Updated:
        return text("%1: updated, %2 -> %3").arg(who, from, QString::fromStdString(printer.versionAfter));
    case UpdateOutcome::AlreadyCurrent:
        return text("%1: skipped, already runs %2").arg(who, from);
    case UpdateOutcome::OtherModel:
        // Only the first model is named, even when the image lists several.
        return text("%1: skipped, the file is for %2, not this model")
            .arg(who, QString::fromStdString(label.models.empty() ? std::string() : label.models.front()));
    case UpdateOutcome::NotReached:
        return text("%1: not reached, %2").arg(who, printer.detail);
    case UpdateOutcome::Failed:
        return text("%1: FAILED, %2").arg(who, printer.detail);
    case UpdateOutcome::NotStarted:
        return text("%1: %2").arg(who, printer.detail);
    }
    return who;
}

// Keys without a value are mostly left out of a printer's row, so a reader must test for their
// presence.
QJsonObject updateReportJson(
    const std::vector<PrinterUpdate>& printers, const QString& file, const SoftwareLabel& label)
{
    QJsonArray rows;
    for (const PrinterUpdate& printer : printers) {
        const ProbeResult& before = printer.before;
        QJsonObject row { { "address", QString::fromStdString(before.address) },
            { "outcome", QLatin1String(outcomeName(printer.outcome)) } };
        // Without an answer these would be empty strings, which would look like values the printer
        // had reported.
        if (before.answered()) {
            row.insert("model", QString::fromStdString(before.value("id-model-name")));
            row.insert("serial", QString::fromStdString(before.value("id-printer-serial")));
            row.insert("version-before", QString::fromStdString(before.value(VersionKey)));
        }
        if (!printer.versionAfter.empty())
            row.insert("version-after", QString::fromStdString(printer.versionAfter));
        if (!printer.detail.isEmpty())
            row.insert("detail", printer.detail);
        rows.append(row);
    }
    QJsonArray models;
    for (const std::string& model : label.models)
        models.append(QString::fromStdString(model));
    // A null version means that the image names none, and an empty models array that it fits any
    // model.
    return { { "schema", 1 }, { "file", file },
        { "version",
            label.version.empty() ? QJsonValue::Null : QJsonValue(QString::fromStdString(label.version)) },
        { "models", models }, { "printers", rows } };
}
