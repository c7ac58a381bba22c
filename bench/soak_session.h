// One scripted service session, run through the program's worker as the
// window runs it: connect (error read, limits read), every page's read, a Save on each page that has one, a
// test card, an image card, a magnetic write and read with the card ejected after, a settings backup with
// Restore settings and the backup written back, a software update and the diagnostic report; whenever a step
// finds the printer standing in an error, the error is cleared before the next. Each step is one request to
// the worker, and ends with the worker's one completion, which says how it went.
#pragma once

#include "dealer_worker.h"
#include "key_sets.h"

#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ExchangeRelay;

// How a step ended, from its completion and the lines before it.
enum class StepOutcome {
    Ok, // the printer did it and said nothing against it
    NoValues, // a read that succeeded but brought back no value at all
    NotTaken, // a write the printer answered with other values than were written
    PrinterError, // the completion carried an error record: a refusal, or an error the printer is in
    ErrorLine, // no record, but the step ended with an error line (a card still printing, a blank stripe)
    NotSent, // the worker refused the request before anything went out
    ExchangeFailed, // the printer went away, did not answer in time, or answered garbage
    Skipped, // not asked: what it needs failed in an earlier step, as a technician would not go on
    NoCompletion, // the worker never answered: it is stuck, and the session ends here
};
constexpr int StepOutcomeCount = 9;
const char* outcomeName(StepOutcome outcome);

struct StepResult {
    int step = 0; // index in stepNames()
    StepOutcome outcome = StepOutcome::Ok;
    std::chrono::steady_clock::duration took {};
    // The reply wait the step asked of the library for its settings reads
    // and writes (0: the library's own, 7 s); other commands have fixed waits.
    unsigned settingsWaitMs = 0;
    std::string detail; // the record the completion carried, else the step's last error line
};

// Every step a session can take, in order; a step's index is its place here.
const std::vector<std::string>& stepNames();

struct SessionFiles {
    QString picture; // a PNG of the card's size
    QString softwareImage; // the update sent each session
};

class ServiceSession {
public:
    // The worker lives on its own thread; the session runs on the calling
    // thread's event loop. Each step is tagged in the relay before it is asked.
    ServiceSession(
        DealerWorker& worker, QString printerName, const SessionFiles& files, ExchangeRelay& relay);

    ~ServiceSession();

    // Runs every step, telling each result as it comes. False when a step
    // got no completion within `completionLimit`: the worker is stuck.
    bool run(const std::function<void(const StepResult&)>& tell, std::chrono::milliseconds completionLimit);

    // Requests asked of the worker, and completions it emitted (of any
    // kind, whether a step was waiting for it or not), over every run.
    long long requestsAsked() const { return asked; }
    long long completionsHeard() const { return completions; }

private:
    struct Ask;
    StepResult ask(int step, const Ask& request);

    DealerWorker& worker;
    QString name;
    SessionFiles files;
    ExchangeRelay& relay;
    std::chrono::milliseconds limit {};
    std::unique_ptr<QObject> hearing; // context of the completion counter
    long long asked = 0;
    long long completions = 0;
    KeySets keySets;
    std::map<int, Kestrum::KeyValStore> written; // what each Save and the restore sent, answered in place
    Kestrum::KeyValStore backup;
};
