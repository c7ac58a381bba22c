/*
 * Asks printers who they are, settles those that need no transfer, and sends the image to the rest
 * on a few threads. updateFleet probes the addresses first; sorted() then either settles a printer
 * or leaves it at NotStarted, which puts its index in a queue. Worker threads draw indexes from a
 * shared atomic counter, and run() writes each result into that printer's own entry. Events go out
 * under one mutex. The summary line and the JSON report are both built from the finished entries.
 */
#include "staged_update.h"

#include "software_update.h"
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

class FleetUpdater {
public:
    // Reads the label once, so each printer is judged against the same one. The options are kept
    // by reference and must outlive the updater.
    FleetUpdater(const std::vector<std::uint8_t>& image, const StagedUpdateOptions& options)
        : update { QString(), image, readSoftwareLabel(image) }
        , options(options)
    {
    }

    // Who the printer is, and whether it takes the image at all.
    PrinterUpdate sorted(const ProbeResult& before) const
    {
        // NotStarted is the value that queues a printer, so it stands unless a check below settles
        // the printer otherwise.
        PrinterUpdate printer { before, UpdateOutcome::NotStarted, {}, {} };
        if (!before.answered()) {
            printer.outcome = UpdateOutcome::NotReached;
            printer.detail = describeOutcome(before);
            return printer;
        }
        PrinterFacts facts;
        facts.model = before.value("id-model-name");
        facts.softwareVersion = before.value(VersionKey);
        // The answer names the override the image would need, so None lets the printer through.
        // The leading false does not depend on the options, while allowOlder and reinstall are the
        // caller's choice.
        switch (softwareMisfit(update.label, facts, { false, options.allowOlder, options.reinstall })) {
        case SoftwareOverride::Force:
            printer.outcome = UpdateOutcome::OtherModel;
            break;
        case SoftwareOverride::AllowOlder:
            printer.outcome = UpdateOutcome::OlderImage;
            break;
        case SoftwareOverride::Reinstall:
            printer.outcome = UpdateOutcome::AlreadyCurrent;
            break;
        case SoftwareOverride::None:
            break;
        }
        return printer;
    }

    // Opens a new connection, hands it to installSoftware and turns the result into an outcome and
    // a detail. It writes only to the entry it is given, so threads may call it at once for
    // different printers.
    void run(PrinterUpdate& printer) const
    {
        const std::string address = printer.before.address;
        const ScanOptions& probe = options.probe;
        // Set first, because the early return and the failure branches below fill in only the
        // detail.
        printer.outcome = UpdateOutcome::Failed;
        std::unique_ptr<Kestrum::Printer> connection = openFleetPrinter(address, probe.port, probe.deadlineMs);
        if (!connection) {
            printer.detail = text("It could not be reached for the transfer; nothing was sent.");
            return;
        }
        SoftwareUpdateWait wait;
        // Holds address and probe by reference; both live until run returns, past the
        // installSoftware call that uses them.
        wait.reopen = [&] { return openFleetPrinter(address, probe.port, probe.deadlineMs); };
        wait.limit = options.restartLimit;
        wait.pollInterval = options.pollInterval;
        const SoftwareUpdateResult result = installSoftware(*connection, update, wait, silentSink());
        // Stored before success is judged, so a failed printer can carry a version too if the
        // result has one.
        printer.versionAfter = result.versionAfter.toStdString();
        // The branch with a sentence must come before the general one for a broken transfer, or
        // that sentence would never be shown.
        if (result.succeeded())
            printer.outcome = UpdateOutcome::Updated;
        else if (!result.commsOk() && !result.sentence.isEmpty())
            printer.detail = text("The transfer broke off. %1").arg(result.sentence);
        else if (!result.commsOk())
            printer.detail = text("The transfer broke off (the connection was lost or the printer did not "
                                  "confirm); check the printer, then update it again.");
        else
            printer.detail = result.sentence;
    }

    const SoftwareLabel& softwareLabel() const { return update.label; }

private:
    const SoftwareUpdate update;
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
    case UpdateOutcome::OlderImage:
        return "older-image";
    case UpdateOutcome::NotReached:
        return "not-reached";
    case UpdateOutcome::Failed:
        return "failed";
    case UpdateOutcome::NotStarted:
        return "not-started";
    }
    // Reached only by a value outside the enumeration, since each outcome returns above.
    return "";
}

std::vector<PrinterUpdate> updateFleet(const std::vector<std::string>& addresses,
    const std::vector<std::uint8_t>& image, const StagedUpdateOptions& options,
    const std::atomic<bool>* interrupt, const UpdateEvent& event)
{
    const FleetUpdater updater(image, options);
    const std::vector<ProbeResult> identities
        = probeAll(addresses, { "id-model-name", "id-printer-serial", VersionKey }, options.probe, interrupt);

    std::vector<PrinterUpdate> printers;
    // Indexes rather than pointers, because printers still grows in the loop below and a
    // reallocation would leave pointers dangling.
    std::vector<std::size_t> queue;
    for (const ProbeResult& identity : identities) {
        printers.push_back(updater.sorted(identity));
        if (printers.back().outcome == UpdateOutcome::NotStarted && identity.answered())
            queue.push_back(printers.size() - 1);
    }
    // Held while the event runs, so the callback needs no lock against other events, but a slow
    // one holds up the other threads' reports.
    std::mutex reporting;
    const auto tell = [&](const PrinterUpdate& printer, bool started) {
        const std::lock_guard<std::mutex> lock(reporting);
        if (event)
            event(printer, started);
    };
    // These are settled before any transfer begins and get a single event, with no start before
    // it.
    for (const PrinterUpdate& printer : printers)
        if (printer.outcome != UpdateOutcome::NotStarted)
            tell(printer, false);

    // Declared before the threads run and destroyed after they are joined, so it outlives the
    // connections they open.
    const Kestrum::Comms sockets;
    std::atomic<std::size_t> next { 0 };
    const auto work = [&] {
        // The atomic increment gives each index to one thread only. printers no longer grows here,
        // so the reference stays valid.
        for (std::size_t index = next++; index < queue.size(); index = next++) {
            PrinterUpdate& printer = printers[queue[index]];
            // Checked once per printer, before its start. The loop goes on after an interruption
            // so that each waiting printer still gets its detail and its settled event.
            if (interrupt && *interrupt) {
                printer.detail = text("not started: the update was interrupted.");
                tell(printer, false);
                continue;
            }
            tell(printer, true);
            updater.run(printer);
            tell(printer, false);
        }
    };
    // A parallel of 0 counts as 1, and 8 with three printers queued gives 3 threads. An empty
    // queue gives 0, for which runOnThreads calls work once on this thread, and its loop ends at
    // once.
    runOnThreads(std::min<std::size_t>(std::max(1u, options.parallel), queue.size()), work);
    return printers;
}

QString updateSummaryLine(const PrinterUpdate& printer, const SoftwareLabel& label)
{
    const ProbeResult& before = printer.before;
    // Passing all values to one arg call keeps a percent sign in a name from being taken for a
    // placeholder. trimmed drops the spaces left when model and serial are empty.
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
        // Names only the first model of the label; the check keeps front() from being called on an
        // empty list.
        return text("%1: skipped, the file is for %2, not this model")
            .arg(who, QString::fromStdString(label.models.empty() ? std::string() : label.models.front()));
    case UpdateOutcome::OlderImage:
        return text("%1: skipped, runs %2, newer than the file's %3")
            .arg(who, from, QString::fromStdString(label.version));
    case UpdateOutcome::NotReached:
        return text("%1: not reached, %2").arg(who, printer.detail);
    case UpdateOutcome::Failed:
        return text("%1: FAILED. %2").arg(who, printer.detail);
    case UpdateOutcome::NotStarted:
        return text("%1: %2").arg(who, printer.detail);
    }
    return who;
}

QJsonObject updateReportJson(
    const std::vector<PrinterUpdate>& printers, const QString& file, const SoftwareLabel& label)
{
    QJsonArray rows;
    for (const PrinterUpdate& printer : printers) {
        const ProbeResult& before = printer.before;
        QJsonObject row { { "address", QString::fromStdString(before.address) },
            { "outcome", QLatin1String(outcomeName(printer.outcome)) } };
        // A printer that did not answer has no identity to report, so these keys are left out
        // rather than written empty.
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
    // A label without a version gives null here, not an empty string; one without models gives an
    // empty array.
    return { { "schema", 1 }, { "file", file },
        { "version",
            label.version.empty() ? QJsonValue::Null : QJsonValue(QString::fromStdString(label.version)) },
        { "models", models }, { "printers", rows } };
}
