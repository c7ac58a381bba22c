// The soak: the program's worker, on its own thread as the window runs it,
// through many scripted service sessions against a simulated printer that
// misbehaves at random (printersim's chaos), then one session against a
// clean printer. It prints the sessions, the faults fired by kind, how each
// step ended, the longest exchange against its bound and the resident memory,
// then the goals: no crash, no exchange past its bound + 10 %, a completion
// for every step, a clean session that succeeds, and resident memory after
// the last session within 5 % of that after the 20th.
//
//   soak [SESSIONS] [--seed N] [--rate R] [--late-reply-delay MS] [--verbose]
//
// --verbose prints every step that did not end ok, with the record or the
// error line it ended with, on standard error as it happens.
// SESSIONS defaults to 20. Exits 0 when every goal is met, 1 when one is not,
// 2 on bad usage or when the soak cannot start.
#include "soak_relay.h"
#include "soak_session.h"
#include "soak_tally.h"

#include "dealer_worker.h"
#include "large_buffers.h"

#include <printersim/chaos.h>
#include <printersim/simulator.h>

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// The port is fixed, so the relay looks for a free loopback address instead of a free port; main
// hands the session the relay's address and no port.
constexpr std::uint16_t RawPrintingPort = 9100;
constexpr int MemoryBaseSession = 20; // resident memory is compared with this session's
constexpr double MemoryGrowthAllowed = 0.05;
// Passed to pastBound for both tallies: with a bound of 10 s, an exchange may take up to 11 s
// before it counts against the goal.
constexpr double BoundMarginAllowed = 0.10;
// A step whose completion has not come in this time never will: every
// exchange it makes is bounded far below it.
constexpr auto CompletionLimit = std::chrono::minutes(10);
constexpr std::size_t SoftwareImageBytes = 10 * 1024 * 1024;

// The defaults are repeated as text in usage() and must change together with it.
struct Settings {
    int sessions = 20;
    printersim::ChaosSettings chaos { 7, 0.2 };
    std::chrono::milliseconds lateReplyDelay { 9000 };
    bool verbose = false;
};

void usage(std::ostream& out)
{
    out << "Usage: soak [SESSIONS] [--seed N] [--rate R] [--late-reply-delay MS] [--verbose]\n"
           "  SESSIONS             chaos sessions before the clean one (default 20)\n"
           "  --seed N, --rate R   the chaos printer's seed and fault rate (default 7, 0.2)\n"
           "  --late-reply-delay MS  how long its late replies take (default 9000)\n"
           "  --verbose            each step that did not end ok, as it happens, on stderr\n";
}

// Returns false once it has said what is wrong on stderr, and main then exits with 2. Options are
// read left to right, so when one is given twice the later value holds.
bool parseArguments(int argc, char** argv, Settings& settings)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value but stands last matches none of the branches that take one,
        // and so ends at the usage text.
        const bool hasValue = i + 1 < argc;
        std::string problem;
        if (arg == "--seed" && hasValue) {
            // parseChaos reads seed and rate as one "seed:rate" text, so the half not given here
            // is filled in from the current settings. With --seed 3 --rate 0.5, the first option
            // passes "3:0.200000" and the second "3:0.5", and neither undoes the other.
            if (!printersim::parseChaos(std::string(argv[++i]) + ":" + std::to_string(settings.chaos.rate),
                    settings.chaos, &problem)) {
                std::cerr << "soak: " << problem << "\n";
                return false;
            }
        } else if (arg == "--rate" && hasValue) {
            if (!printersim::parseChaos(
                    std::to_string(settings.chaos.seed) + ":" + argv[++i], settings.chaos, &problem)) {
                std::cerr << "soak: " << problem << "\n";
                return false;
            }
        } else if (arg == "--late-reply-delay" && hasValue) {
            char* end = nullptr;
            const long value = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || value < 0) {
                std::cerr << "soak: --late-reply-delay takes milliseconds\n";
                return false;
            }
            settings.lateReplyDelay = std::chrono::milliseconds(value);
        } else if (arg == "--verbose") {
            settings.verbose = true;
        } else if (!arg.empty() && arg[0] != '-') {
            char* end = nullptr;
            settings.sessions = int(std::strtol(arg.c_str(), &end, 10));
            // strtol stops at the first character that is not part of a number, so "5x" leaves end
            // on the x and is refused, as is "0". A negative count begins with a dash and gets the
            // usage text instead.
            if (*end != '\0' || settings.sessions < 1) {
                std::cerr << "soak: SESSIONS is a number of 1 or more, not \"" << arg << "\"\n";
                return false;
            }
        } else {
            usage(std::cerr);
            return false;
        }
    }
    return true;
}

// The files a session sends: a card picture and a software image naming its version.
bool writeFiles(const QTemporaryDir& folder, SessionFiles& files)
{
    files.picture = folder.filePath(QStringLiteral("card.png"));
    // Each colour channel wraps at 256: the pixel at x 300, y 10 gets red 44, green 10 and blue
    // 54.
    QImage picture(1013, 642, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    if (!picture.save(files.picture, "PNG"))
        return false;
    files.softwareImage = folder.filePath(QStringLiteral("update.bin"));
    // The length is given because the zero after the version belongs to the content: 23 characters
    // and the zero make 24 bytes. Without it QByteArray would stop at the zero and leave it out.
    QByteArray image("id-version-system=5.0.1\0", 24);
    // The filler is the image size less the 24 bytes already there, so the file comes to exactly
    // 10 MiB.
    image.append(QByteArray(int(SoftwareImageBytes - std::size_t(image.size())), '\x5a'));
    QFile file(files.softwareImage);
    return file.open(QIODevice::WriteOnly) && file.write(image) == image.size();
}

// Resident memory is counted in KiB: 51200 gives 50.
double mebibytes(long long kib)
{
    return double(kib) / 1024;
}

// Part seconds are dropped, not rounded: 125.9 s gives "2 min 5 s".
std::string minutesAndSeconds(Clock::duration duration)
{
    const long long total = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
    return std::to_string(total / 60) + " min " + std::to_string(total % 60) + " s";
}

// Prints one verdict and keeps nothing; the exit code is worked out from the same conditions at
// the end of main, so a new goal has to be added there too.
void goal(const char* name, bool met, const std::string& detail)
{
    std::cout << "  " << std::left << std::setw(46) << name << (met ? "met" : "NOT MET") << " (" << detail
              << ")\n";
}

} // namespace

// Builds the chain from the far end, since each link needs the one before: the simulator's port is
// needed to start the relay, and the relay's address to make the session. A failure up to that
// point returns 2, before the worker's thread exists.
int main(int argc, char** argv)
{
    Settings settings;
    if (!parseArguments(argc, argv, settings))
        return 2;
    // Must come before the QGuiApplication, which chooses its platform when it is constructed. A
    // platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the window does: the memory goal is about the program's memory.
    returnLargeBuffersToTheSystem();
    QGuiApplication application(argc, argv);

    // Removes the folder and its files when it is destroyed, so it has to outlive the sessions
    // that send them.
    QTemporaryDir folder;
    SessionFiles files;
    if (!folder.isValid() || !writeFiles(folder, files)) {
        std::cerr << "soak: cannot write the session's files in a temporary folder\n";
        return 2;
    }

    printersim::Options chaosOptions;
    chaosOptions.chaos = settings.chaos;
    chaosOptions.lateReplyDelay = settings.lateReplyDelay;
    printersim::Simulator chaotic(chaosOptions);
    std::string error;
    if (!chaotic.start(&error)) {
        std::cerr << "soak: the chaos printer cannot start: " << error << "\n";
        return 2;
    }
    ExchangeRelay relay;
    if (!relay.start(RawPrintingPort, chaotic.tcpPort(), &error)) {
        std::cerr << "soak: " << error << "\n";
        return 2;
    }

    // As the window runs it: parentless, moved to its thread, deleted when the thread ends.
    QThread thread;
    auto* worker = new DealerWorker;
    worker->moveToThread(&thread);
    QObject::connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
    thread.start();

    ServiceSession session(*worker, QString::fromStdString(relay.address()), files, relay);
    // Makes the callback for one tally. The inner function refers to the tally itself, not to
    // tellOf's parameter, so it stays valid after tellOf returns, for as long as the tally lives.
    const auto tellOf = [&](SoakTally& tally, const char* which) {
        return [&tally, which, &settings](const StepResult& result) {
            tally.addStep(result);
            if (settings.verbose && result.outcome != StepOutcome::Ok
                && result.outcome != StepOutcome::Skipped)
                std::cerr << "  " << which << " " << stepNames()[std::size_t(result.step)] << ": "
                          << outcomeName(result.outcome) << (result.detail.empty() ? "" : ": ")
                          << result.detail << std::endl;
        };
    };
    SoakTally chaos;
    ResidentMemory atBase;
    ResidentMemory atEnd;
    int sessionsRun = 0;
    long long requestsSeen = 0;
    bool stuck = false;
    const auto chaosStart = Clock::now();
    // A stuck session still goes through the bookkeeping below before the loop ends, so its
    // faults, exchanges and memory are in the report.
    for (int n = 1; n <= settings.sessions && !stuck; ++n) {
        const auto start = Clock::now();
        // The tally adds up over the whole soak, so a session's own faults are a difference: 40
        // before and 46 after prints 6.
        const long long faultsBefore = chaos.faultCount();
        // False means that a completion did not come within the limit. The worker may then still
        // be busy, so no further session is given to it.
        stuck = !session.run(tellOf(chaos, "chaos"), CompletionLimit);
        chaos.addExchanges(relay.takeExchanges());
        // The journal is read and emptied each session, so that the
        // simulator's memory does not grow with the soak's length.
        chaos.addFaults(chaotic.faultsFired());
        // Counted before clearJournal() empties the list; requestsSeen carries the sum for the
        // report.
        const std::size_t requests = chaotic.requests().size();
        requestsSeen += requests;
        chaotic.clearJournal();
        sessionsRun = n;
        // Read at the same point of each session, after the journal is emptied, so that the
        // readings can be compared.
        const ResidentMemory memory = residentMemory();
        if (n == MemoryBaseSession)
            atBase = memory;
        // Overwritten each time, so it holds the last session that ran, also when the loop stops
        // early.
        atEnd = memory;
        // Progress goes to stderr, which leaves stdout with the report alone.
        std::cerr << "session " << n << "/" << settings.sessions << ": " << chaos.faultCount() - faultsBefore
                  << " faults in " << requests << " requests, " << std::fixed << std::setprecision(1)
                  << std::chrono::duration<double>(Clock::now() - start).count() << " s, resident "
                  << mebibytes(memory.nowKiB) << " MiB" << (stuck ? ", the worker is stuck" : "")
                  << std::endl;
    }
    const auto chaosTime = Clock::now() - chaosStart;

    SoakTally clean;
    // Starts as true when the chaos sessions got stuck, because the clean session is then skipped
    // and must not pass for a success.
    bool cleanStuck = stuck;
    const auto cleanStart = Clock::now();
    // Declared outside the if so that it lives past relay.stop(), as the relay may have
    // connections to it until then.
    printersim::Simulator tidy;
    if (!stuck && tidy.start(&error)) {
        // Connections accepted from here on go to the clean printer; those already open stay with
        // the chaos printer.
        relay.setTarget(tidy.tcpPort());
        cleanStuck = !session.run(tellOf(clean, "clean"), CompletionLimit);
        clean.addExchanges(relay.takeExchanges());
    } else if (!stuck) {
        std::cerr << "soak: the clean printer cannot start: " << error << "\n";
    }
    const auto cleanTime = Clock::now() - cleanStart;
    // Picks up exchanges that ended after the last take, such as those of a session that got
    // stuck. The bound goal adds up both tallies, so it counts them either way.
    chaos.addExchanges(relay.takeExchanges());

    // The rate is written before std::fixed takes hold, so 0.05 shows as 0.05 and not rounded to
    // 0.1. The format then stays in force on std::cout for the lines that follow.
    std::cout << "Soak: " << sessionsRun << " sessions against a chaos printer (seed " << settings.chaos.seed
              << ", rate " << settings.chaos.rate << ", late replies after "
              << settings.lateReplyDelay.count() << " ms), then one against a clean printer\n"
              << "Time: " << minutesAndSeconds(chaosTime) << " for the chaos sessions, " << std::fixed
              << std::setprecision(1) << std::chrono::duration<double>(cleanTime).count()
              << " s for the clean one\n\n";
    std::cout << "Faults fired, by kind (" << chaos.faultCount() << " in " << requestsSeen
              << " requests the chaos printer received):\n";
    chaos.printFaults(std::cout);
    std::cout << "\nOutcomes per step (chaos sessions):\n";
    chaos.printOutcomes(std::cout);
    std::cout << "\nExchanges (chaos sessions):\n";
    chaos.printExchanges(std::cout);
    std::cout << "\nClean session:\n";
    clean.printOutcomes(std::cout);
    std::cout << "\nCompletions: " << session.requestsAsked() << " requests asked of the worker, "
              << session.completionsHeard() << " completions heard\n";
    std::cout << "\nResident memory (VmHWM peak / VmRSS now):\n";
    if (sessionsRun >= MemoryBaseSession)
        std::cout << "  after session " << MemoryBaseSession << ": " << std::setprecision(1)
                  << mebibytes(atBase.peakKiB) << " / " << mebibytes(atBase.nowKiB) << " MiB\n";
    std::cout << "  after session " << sessionsRun << ": " << std::setprecision(1) << mebibytes(atEnd.peakKiB)
              << " / " << mebibytes(atEnd.nowKiB) << " MiB\n";

    const long long pastMargin = chaos.pastBound(BoundMarginAllowed) + clean.pastBound(BoundMarginAllowed);
    const long long missing
        = chaos.stepsWith(StepOutcome::NoCompletion) + clean.stepsWith(StepOutcome::NoCompletion);
    const std::vector<std::string> cleanFailures = clean.failures();
    // The step count matters when the clean printer could not start: there are no failures then,
    // but no steps either, and that is not a success.
    const bool cleanOk = !cleanStuck && clean.steps() > 0 && cleanFailures.empty();
    for (const std::string& line : cleanFailures)
        std::cout << "  clean session: " << line << "\n";

    std::cout << "\nGoals:\n";
    goal("no crash", true, "the soak got here");
    std::ostringstream worst;
    worst << std::fixed << std::setprecision(2) << "longest "
          << std::max(chaos.worstRatio(), clean.worstRatio()) << " of its bound and "
          << std::max(chaos.worstWaitRatio(), clean.worstWaitRatio()) << " of its reply wait; " << pastMargin
          << " past bound + 10 %";
    goal("no exchange past its bound + 10 %", pastMargin == 0, worst.str());
    // Two checks, since the counts alone could balance: a missing completion and a surplus one
    // would cancel out. With nothing missing, 140 asked and 141 heard still fails.
    const bool oneEach = missing == 0 && session.requestsAsked() == session.completionsHeard();
    goal("every step ends with its completion", oneEach,
        std::to_string(session.requestsAsked()) + " asked, " + std::to_string(session.completionsHeard())
            + " heard, " + std::to_string(missing) + " never came");
    goal("the clean session succeeds", cleanOk,
        std::to_string(clean.stepsWith(StepOutcome::Ok)) + " of " + std::to_string(clean.steps())
            + " steps ok");
    // Stays true when growth is not measured, so a run of the default 20 sessions can still exit
    // 0.
    bool memoryOk = true;
    // More than 20 sessions are needed because at exactly 20 both readings are the same one. The
    // second test keeps a reading of 0 from becoming the divisor.
    if (sessionsRun > MemoryBaseSession && atBase.nowKiB > 0) {
        // From 100000 KiB to 104000 KiB is 0.04 and meets the goal; 106000 KiB gives 0.06 and does
        // not. Shrinking gives a negative value, which meets it as well.
        const double growth = double(atEnd.nowKiB - atBase.nowKiB) / double(atBase.nowKiB);
        memoryOk = growth <= MemoryGrowthAllowed;
        std::ostringstream detail;
        detail << std::showpos << std::fixed << std::setprecision(1) << growth * 100 << " % from session "
               << MemoryBaseSession << " to " << sessionsRun;
        goal("resident memory within 5 % of session 20's", memoryOk, detail.str());
    } else {
        std::cout << "  resident memory within 5 % of session 20's: not measured (needs more than "
                  << MemoryBaseSession << " sessions)\n";
    }

    // The worker's thread is ended and waited for before the relay stops, so that no exchange of
    // the worker loses its connection halfway. The thread's end also deletes the worker, through
    // the connection to deleteLater.
    thread.quit();
    thread.wait();
    relay.stop();
    return pastMargin == 0 && oneEach && cleanOk && memoryOk && !stuck ? 0 : 1;
}
