/*
 * Drives one printer through a whole service session, one request at a time, and judges each
 * request by the completion signal the worker emits for it. For each step, run builds an Ask that
 * pairs the listening code with the call to make; ask queues that call to the worker's thread and
 * spins a local event loop until a completion or the watchdog ends it. The outcomes kept along the
 * way decide whether later saves and the restore are asked at all. Setting stores pass to the
 * worker as pointers to members, are filled there, and are read here only after the completion. A
 * step without a completion ends the session.
 */
#include "soak_session.h"

#include "soak_relay.h"

#include "error_record.h"
#include "image_print_operation.h"
#include "key_set_catalogue.h"
#include "mag_write_operation.h"
#include "printer_facts.h"
#include "restore_operation.h"
#include "setting_catalogue.h"
#include "settings_backup.h"

#include <QEventLoop>
#include <QTimer>

#include <cstdlib>

namespace {

// The values index both stepNames() and the outcomes kept by run, so a new step needs its name at
// the same place. The eight reads must stay together and in the order of the pages array, because
// run computes their steps as ReadIdentity plus the page number. ClearError can occur after many
// steps, whatever its place here.
enum Step {
    ErrorRead,
    LimitsRead,
    ClearError,
    ReadIdentity,
    ReadSetup,
    ReadEncoding,
    ReadGlintmark,
    ReadSensors,
    ReadNetwork,
    ReadSoftware,
    ReadStatistics,
    SaveIdentity,
    SaveSetup,
    SaveEncoding,
    SaveNetwork,
    SaveStatistics,
    TestCard,
    ImageCard,
    MagWrite,
    MagRead,
    EjectAfterRead,
    BackupRead,
    RestoreFactory,
    RestoreBackup,
    SoftwareUpdate,
    Report,
};

// A store without entries counts as all empty too.
bool allEmpty(const Kestrum::KeyValStore& settings)
{
    for (const auto& entry : settings)
        if (!entry.second.empty())
            return false;
    return true;
}

// "+5" and "05" are the 5 the printer answers.
bool sameValue(const std::string& wanted, const std::string& kept)
{
    if (wanted == kept)
        return true;
    // Each end pointer must reach the end of its text, so "5a" is not 5. The tests for empty text
    // are needed as well: strtoll reads "" as 0 and stops at its end, which would make an empty
    // answer equal to "0".
    char* wantedEnd = nullptr;
    char* keptEnd = nullptr;
    const long long a = std::strtoll(wanted.c_str(), &wantedEnd, 10);
    const long long b = std::strtoll(kept.c_str(), &keptEnd, 10);
    return !wanted.empty() && !kept.empty() && *wantedEnd == '\0' && *keptEnd == '\0' && a == b;
}

// A completion that carries the printer's record, judged with the error
// lines that came before it.
StepOutcome judge(bool commsOk, const QString& record, int errorLines)
{
    // The order ranks the findings: a failed exchange hides everything else, a record outranks
    // error lines, and error lines count only when the completion itself had nothing to report.
    if (!commsOk)
        return StepOutcome::ExchangeFailed;
    if (!record.isEmpty())
        return StepOutcome::PrinterError;
    return errorLines > 0 ? StepOutcome::ErrorLine : StepOutcome::Ok;
}

bool broughtValues(StepOutcome outcome)
{
    // A record or an error line can accompany a reply that still holds settings, so these outcomes
    // let the dependent steps go on. NoValues, ExchangeFailed and Skipped do not.
    return outcome == StepOutcome::Ok || outcome == StepOutcome::PrinterError
        || outcome == StepOutcome::ErrorLine;
}

} // namespace

const char* outcomeName(StepOutcome outcome)
{
    // There is no default case, so a compiler can warn when a new outcome has no name here.
    switch (outcome) {
    case StepOutcome::Ok:
        return "ok";
    case StepOutcome::NoValues:
        return "no values";
    case StepOutcome::NotTaken:
        return "not taken";
    case StepOutcome::PrinterError:
        return "printer error";
    case StepOutcome::ErrorLine:
        return "error line";
    case StepOutcome::NotSent:
        return "not sent";
    case StepOutcome::ExchangeFailed:
        return "exchange failed";
    case StepOutcome::Skipped:
        return "skipped";
    case StepOutcome::NoCompletion:
        return "NO COMPLETION";
    }
    return "";
}

const std::vector<std::string>& stepNames()
{
    // One name for each Step value, in the same order. The size of this list is also the size of
    // the outcomes vector in run.
    static const std::vector<std::string> names = {
        "connect: error read",
        "connect: limits read",
        "clear error",
        "read identity",
        "read setup",
        "read encoding",
        "read glintmark",
        "read sensors",
        "read network",
        "read software",
        "read statistics",
        "save identity",
        "save setup",
        "save encoding",
        "save network",
        "save statistics",
        "test card",
        "image card",
        "magnetic write",
        "magnetic read",
        "eject after read",
        "backup read",
        "restore settings",
        "restore backup",
        "software update",
        "report",
    };
    return names;
}

// One request to the worker: how its completion is heard, and the call
// that runs on the worker's thread.
struct ServiceSession::Ask {
    // The outcome, and the record the completion carried (empty for none).
    using Finish = std::function<void(StepOutcome, const QString&)>;
    // Connects the completion (with `guard` as context) so that it calls
    // finish; errorLines counts the error lines of this step so far.
    std::function<void(QObject& guard, const Finish& finish, const int& errorLines)> listen;
    // Runs on the worker's thread after being queued, so it has to hold copies or pointers that
    // outlive the step, not references to locals of the caller.
    std::function<void()> request;
    unsigned settingsWaitMs = 0;
};

ServiceSession::ServiceSession(
    DealerWorker& worker, QString printerName, const SessionFiles& files, ExchangeRelay& relay)
    : worker(worker)
    , name(std::move(printerName))
    , files(files)
    , relay(relay)
    , hearing(std::make_unique<QObject>())
{
    initialiseKeySets(keySets);
    // Every completion the worker has, counted whoever waits for it: a
    // request answered twice shows here as a count above the requests.
    const auto count = [this] { ++completions; };
    // The context object belongs to the thread that builds the session. Signals emitted on the
    // worker's thread are therefore queued to that thread, and the counter needs no lock. It also
    // means that a completion is counted only once this thread's event loop runs.
    QObject* context = hearing.get();
    QObject::connect(&worker, &Worker::readSettingsCompleted, context, count);
    QObject::connect(&worker, &Worker::writeSettingsCompleted, context, count);
    QObject::connect(&worker, &Worker::readLimitsCompleted, context, count);
    QObject::connect(&worker, &Worker::readErrorsCompleted, context, count);
    QObject::connect(&worker, &Worker::calibrateDyeCtrlCompleted, context, count);
    QObject::connect(&worker, &Worker::clearErrorCompleted, context, count);
    QObject::connect(&worker, &Worker::powerDownCompleted, context, count);
    QObject::connect(&worker, &Worker::loadAllCompleted, context, count);
    QObject::connect(&worker, &Worker::testPrintCompleted, context, count);
    QObject::connect(&worker, &Worker::moveCardCompleted, context, count);
    QObject::connect(&worker, &Worker::printPRNCompleted, context, count);
    QObject::connect(&worker, &Worker::printImageCompleted, context, count);
    QObject::connect(&worker, &Worker::magWriteCompleted, context, count);
    QObject::connect(&worker, &Worker::magReadCompleted, context, count);
    QObject::connect(&worker, &Worker::updateGlintmarkCompleted, context, count);
    QObject::connect(&worker, &Worker::getGlintmarkPreviewCompleted, context, count);
    QObject::connect(&worker, &Worker::updateSoftwareCompleted, context, count);
    // A rejected update file ends its request with this signal, so it counts as a completion too.
    QObject::connect(&worker, &Worker::invalidSoftwareUpdate, context, count);
    QObject::connect(&worker, &Worker::getReportCompleted, context, count);
    QObject::connect(&worker, &DealerWorker::connectToWifiCompleted, context, count);
}

ServiceSession::~ServiceSession() = default;

// Sends one request and blocks in a nested event loop until it is over. The listeners are
// connected before the request is queued, so that even an immediate completion is heard.
StepResult ServiceSession::ask(int step, const Ask& request)
{
    StepResult result;
    result.step = step;
    result.settingsWaitMs = request.settingsWaitMs;
    QEventLoop loop;
    bool finished = false;
    int errorLines = 0;
    QString lastRecord;
    const Ask::Finish finish = [&](StepOutcome outcome, const QString& record) {
        // Only the first call decides the step. A completion that comes after the watchdog fired,
        // or a second one for the same request, must not overwrite the result.
        if (finished)
            return;
        finished = true;
        result.outcome = outcome;
        lastRecord = record;
        loop.quit();
    };
    // Declared last, so that its connections go first when the step is over.
    QObject guard;
    QString lastErrorLine;
    // Error lines and the completion are both queued to guard from the worker's thread, and Qt
    // delivers them in the order they were emitted. Lines that precede the completion are thus
    // counted before it is judged.
    QObject::connect(&worker, &Worker::workErrorMessage, &guard, [&](const QString& line) {
        ++errorLines;
        lastErrorLine = line;
    });
    // errorLines goes in by reference, because the listener must see the count at the time of the
    // completion, not the zero it has now.
    request.listen(guard, finish, errorLines);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &guard, [&] { finish(StepOutcome::NoCompletion, {}); });

    // The tag must be set before the request is queued, otherwise the worker could start an
    // exchange that the relay books under the previous step.
    relay.setStep(step);
    ++asked;
    const auto start = std::chrono::steady_clock::now();
    // The queued call returns at once and leaves this thread free for the loop below. The time the
    // request waits in the worker's queue is part of both the measured duration and the completion
    // limit.
    QMetaObject::invokeMethod(&worker, request.request, Qt::QueuedConnection);
    watchdog.start(static_cast<int>(limit.count()));
    loop.exec();
    result.took = std::chrono::steady_clock::now() - start;
    // The record is the printer's own account and comes first. After a timeout there is none, so
    // the last error line, if one came, is what explains the step.
    result.detail = (lastRecord.isEmpty() ? lastErrorLine : lastRecord).toStdString();
    return result;
}

// Runs the script on the calling thread and calls tell there as well, between two requests, so a
// slow tell delays the next step.
bool ServiceSession::run(
    const std::function<void(const StepResult&)>& tell, std::chrono::milliseconds completionLimit)
{
    limit = completionLimit;
    DealerWorker* w = &worker;
    const QString printer = name;
    // Skipped is the starting value so that a step which was never reached does not look like one
    // that brought values.
    std::vector<StepOutcome> outcomes(stepNames().size(), StepOutcome::Skipped);
    // Set once a request gets no completion. From then on run and skip do nothing, and the places
    // that call notSent test it themselves, so no further step is asked or told.
    bool stuck = false;

    // A completion of (bool commsOk, QString record), judged.
    auto recordCompletion = [w](void (Worker::*signal)(bool, QString)) {
        // Takes the signal as a member pointer, so one lambda serves each completion of this
        // shape. The captured errorLines refers to a local of ask, which outlives guard and with
        // it this connection.
        return [w, signal](QObject& guard, const Ask::Finish& finish, const int& errorLines) {
            QObject::connect(w, signal, &guard, [finish, &errorLines](bool ok, const QString& record) {
                finish(judge(ok, record, errorLines), record);
            });
        };
    };
    // Clears an error the printer stands in, with cancel where the record
    // allows it (a job refused allows nothing else), else with retry.
    auto clearError = [&](const ErrorRecord& record) {
        const auto action = record.cancelAllowed ? Kestrum::ClearErrorAction::CancelCurrentPrintJob
                                                 : Kestrum::ClearErrorAction::RetryCurrentPrintJob;
        // Goes through ask rather than run: a clear that itself ends in a printer error must not
        // set off another clear, and so on without end.
        const StepResult result = ask(ClearError,
            { recordCompletion(&Worker::clearErrorCompleted),
                [w, printer, action] { w->clearError(printer, static_cast<int>(action)); } });
        stuck = result.outcome == StepOutcome::NoCompletion;
        tell(result);
    };
    auto run = [&](int step, const Ask& request) {
        if (stuck)
            return;
        const StepResult result = ask(step, request);
        // Kept for the steps that depend on this one, such as a save on its page's read.
        outcomes[std::size_t(step)] = result.outcome;
        stuck = result.outcome == StepOutcome::NoCompletion;
        tell(result);
        // A standing error (a card jam, a job the printer refused) shows in
        // every reply until it is cleared: the technician clears it and goes
        // on, as the window's status line invites.
        if (!stuck && result.outcome == StepOutcome::PrinterError) {
            // The detail is the record here, since PrinterError is judged only when the record is
            // not empty. A record that refuses the command leads to no clear.
            const ErrorRecord record = ErrorRecord::parse(result.detail);
            if (!record.refusesCommand())
                clearError(record);
        }
    };
    auto skip = [&](int step) {
        if (stuck)
            return;
        // A skipped step is told like the others, so it shows up in the counts, but it asks
        // nothing of the worker.
        outcomes[std::size_t(step)] = StepOutcome::Skipped;
        tell({ step, StepOutcome::Skipped, {}, 0, {} });
    };
    // A settings read into `settings`: no value at all is a reply that was not the answer.
    auto readInto = [&](int step, Kestrum::KeyValStore* settings) {
        // The wait is worked out before the worker gets the store. The same number goes into the
        // call and into the result, so that the exchanges can later be measured against the wait
        // really asked for.
        const unsigned wait = settingsTimeout(*settings);
        run(step,
            { [w, settings](QObject& guard, const Ask::Finish& finish, const int& errorLines) {
                 QObject::connect(w, &Worker::readSettingsCompleted, &guard,
                     [finish, settings, &errorLines](bool ok, const QString& record) {
                         // The test for empty values comes before judge: a successful reply with a
                         // record but without a value is NoValues, and no clear follows it. The
                         // store may be read here because the completion says the worker has
                         // finished with it.
                         finish(ok && allEmpty(*settings) ? StepOutcome::NoValues
                                                          : judge(ok, record, errorLines),
                             record);
                     });
             },
                [w, printer, settings, wait] { w->readSettingsWithTimeout(printer, settings, wait); },
                wait });
    };
    // Writes `values` and compares the printer's answer with them.
    auto writeBack = [&](int step, Kestrum::KeyValStore values) {
        // The worker puts the printer's answer into the store it was given, so the values asked
        // for need a copy of their own to compare with.
        const Kestrum::KeyValStore wanted = values;
        // The store lives in a member because a stuck worker may still hold the pointer after run
        // has returned. Adding entries to a std::map does not move the others, so pointers from
        // earlier steps stay valid.
        Kestrum::KeyValStore* sent = &(written[step] = std::move(values));
        const unsigned wait = settingsTimeout(*sent);
        run(step,
            { [w, sent, wanted](QObject& guard, const Ask::Finish& finish, const int& errorLines) {
                 QObject::connect(w, &Worker::writeSettingsCompleted, &guard,
                     [finish, sent, wanted, &errorLines](bool ok, const QString& record) {
                         StepOutcome outcome = judge(ok, record, errorLines);
                         // Only a clean answer is compared; an error keeps its own outcome.
                         // Written "05" and answered "5" is taken, while a key missing from the
                         // answer reads as empty and makes a written "5" NotTaken. The WiFi key is
                         // left out, as it carries orders rather than a value to keep.
                         if (outcome == StepOutcome::Ok)
                             for (const auto& [key, value] : wanted)
                                 if (key != "wifi-network" && !sameValue(value, (*sent)[key]))
                                     outcome = StepOutcome::NotTaken;
                         finish(outcome, record);
                     });
             },
                [w, printer, sent, wait] { w->writeSettingsWithTimeout(printer, sent, wait); }, wait });
    };
    auto facts = [&] {
        // Built anew at each call from what the page reads have stored by then. insert leaves
        // existing keys alone, so the identity page wins where a key occurs twice.
        Kestrum::KeyValStore known = keySets.identityMap;
        known.insert(keySets.glintmarkMap.begin(), keySets.glintmarkMap.end());
        known.insert(keySets.softwareMap.begin(), keySets.softwareMap.end());
        return printerFactsFrom(known, keySets.limitsMap);
    };
    // For a job refused while it was being prepared. No request reaches the worker, so neither the
    // requests nor the completions go up. Callers check stuck first.
    auto notSent = [&](int step, const QString& refusal) {
        tell({ step, StepOutcome::NotSent, {}, 0, refusal.toStdString() });
        outcomes[std::size_t(step)] = StepOutcome::NotSent;
    };

    // Connecting: the window reads the error record and the limits.
    Kestrum::KeyValStore* errors = &keySets.errorsMap;
    run(ErrorRead, { recordCompletion(&Worker::readErrorsCompleted), [w, printer, errors] {
                        w->readErrors(printer, errors);
                    } });
    Kestrum::KeyLimitStore* limits = &keySets.limitsMap;
    run(LimitsRead, { recordCompletion(&Worker::readLimitsCompleted), [w, printer, limits] {
                         w->readSettingLimits(printer, limits);
                     } });

    // The order must follow the Step values from ReadIdentity on: index 3 is the glintmark page
    // and step 3 + 3 = 6, ReadGlintmark.
    Kestrum::KeyValStore* pages[]
        = { &keySets.identityMap, &keySets.setupMap, &keySets.encodingMap, &keySets.glintmarkMap,
              &keySets.sensorsMap, &keySets.networkMap, &keySets.softwareMap, &keySets.statisticsMap };
    for (int page = 0; page < 8; ++page)
        readInto(ReadIdentity + page, pages[page]);

    // A Save writes back what its page read; a page that did not load is not saved.
    const std::pair<int, int> saves[] = { { SaveIdentity, ReadIdentity }, { SaveSetup, ReadSetup },
        { SaveEncoding, ReadEncoding }, { SaveNetwork, ReadNetwork }, { SaveStatistics, ReadStatistics } };
    for (const auto& [save, read] : saves) {
        // Writing back a page that brought nothing would send empty values to the printer.
        if (!broughtValues(outcomes[std::size_t(read)])) {
            skip(save);
            continue;
        }
        // A copy, so that the change made for the network page stays out of the page's own map.
        // For SaveNetwork the index is 8 - 3 = 5, the network map.
        Kestrum::KeyValStore values = *pages[read - ReadIdentity];
        // The network page sends no WiFi order with a Save: the key carries
        // orders, not the network's name.
        if (save == SaveNetwork)
            values["wifi-network"].clear();
        writeBack(save, std::move(values));
    }

    run(TestCard, { recordCompletion(&Worker::testPrintCompleted), [w, printer] {
                       w->testPrint(printer, static_cast<int>(Kestrum::TestId::Setup));
                   } });

    // Prepared after the page reads, because facts() draws on them. A refusal here is told as
    // NotSent and the session goes on.
    const Prepared<ImagePrint> image = prepareImagePrint(files.picture, ImageOptions {}, facts());
    if (image.ready()) {
        const ImagePrint print = image.request;
        run(ImageCard, { recordCompletion(&Worker::printImageCompleted), [w, printer, print] {
                            w->printImage(printer, print.image, print.options, QStringLiteral("soak.png"));
                        } });
    } else if (!stuck) {
        notSent(ImageCard, image.refusal);
    }

    const Prepared<MagOptions> mag = prepareMagWrite(
        { QStringLiteral("SOAK TEST"), QStringLiteral("1234567890"), QString() }, false, true, 0, facts());
    if (mag.ready()) {
        const MagOptions options = mag.request;
        run(MagWrite, { recordCompletion(&Worker::magWriteCompleted), [w, printer, options] {
                           w->magWrite(printer, options);
                       } });
    } else if (!stuck) {
        notSent(MagWrite, mag.refusal);
    }

    run(MagRead,
        { [w](QObject& guard, const Ask::Finish& finish, const int& errorLines) {
             QObject::connect(w, &Worker::magReadCompleted, &guard,
                 [finish, &errorLines](bool ok, int bits0, const QByteArray&, int bits1, const QByteArray&,
                     int bits2, const QByteArray&, const QString& record) {
                     // The stripe is blank when the three bit counts add up to 0. Unlike in the
                     // settings reads, a record takes precedence over missing data here, so an
                     // error in the printer is still seen and cleared.
                     const bool blank = bits0 + bits1 + bits2 == 0;
                     finish(ok && record.isEmpty() && blank ? StepOutcome::NoValues
                                                            : judge(ok, record, errorLines),
                         record);
                 });
         },
            [w, printer] { w->magRead(printer, 0); } });
    // The magnetic read leaves the card in the encoder; the window ejects it.
    run(EjectAfterRead,
        { [w](QObject& guard, const Ask::Finish& finish, const int& errorLines) {
             // Asked whatever the magnetic read came to, unless the worker is stuck.
             QObject::connect(w, &Worker::moveCardCompleted, &guard,
                 [finish, &errorLines](
                     bool ok, int, const QString& record) { finish(judge(ok, record, errorLines), record); });
         },
            [w, printer] { w->moveCard(printer, static_cast<int>(Kestrum::MoveCardAction::Eject)); } });

    // Restore settings: the backup first (every key the pages use), then the
    // factory settings, then the backup written back through the worker.
    backup.clear();
    // Each key starts with an empty value, so values left from an earlier run cannot hide a read
    // that brought nothing.
    for (const std::string& key : pageSettingKeys())
        backup.emplace(key, std::string());
    readInto(BackupRead, &backup);
    // The factory settings are loaded only once there is a backup to write back; otherwise the
    // printer's own settings would be lost.
    if (broughtValues(outcomes[BackupRead])) {
        run(RestoreFactory, { recordCompletion(&Worker::loadAllCompleted), [w, printer] {
                                 w->loadAll(printer, static_cast<int>(Kestrum::Store::Shipped));
                             } });
        // As the tool's restore reads a backup: only what the pages let the
        // user change goes back (never the WiFi join order).
        BackupContents contents { backup["id-model-name"], backup["id-printer-serial"], {} };
        for (const auto& [key, value] : backup)
            if (isRestorable(key))
                contents.settings.emplace(key, value);
        // The outcome of the factory load is not consulted: even if it failed, writing the backup
        // back is still tried.
        const Prepared<RestoreRequest> restore = prepareRestore(contents, backup, facts(), RestoreOptions {});
        if (restore.ready())
            writeBack(RestoreBackup, restore.request.settings);
        else if (!stuck)
            notSent(RestoreBackup, restore.refusal);
    } else {
        skip(RestoreFactory);
        skip(RestoreBackup);
    }

    const QString update = files.softwareImage;
    run(SoftwareUpdate,
        { [w](QObject& guard, const Ask::Finish& finish, const int& errorLines) {
             QObject::connect(w, &Worker::updateSoftwareCompleted, &guard,
                 [finish, &errorLines](
                     bool ok, const QString& record) { finish(judge(ok, record, errorLines), record); });
             // The second way this step can end. No record comes with it, so the detail falls back
             // to the last error line.
             QObject::connect(
                 w, &Worker::invalidSoftwareUpdate, &guard, [finish] { finish(StepOutcome::NotSent, {}); });
         },
            [w, printer, update] { w->updateSoftware(printer, update); } });

    run(Report,
        { [w](QObject& guard, const Ask::Finish& finish, const int& errorLines) {
             QObject::connect(w, &Worker::getReportCompleted, &guard,
                 [finish, &errorLines](bool ok, const QByteArray& report, const QString& record) {
                     // An exchange that succeeded but returned an empty report counts as NoValues,
                     // even if a record came along.
                     finish(ok && report.isEmpty() ? StepOutcome::NoValues : judge(ok, record, errorLines),
                         record);
                 });
         },
            [w, printer] { w->getReport(printer); } });
    // Failed steps do not make this false; only a missing completion does.
    return !stuck;
}
