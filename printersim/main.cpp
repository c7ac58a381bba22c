// The simulated printer as a program: serves until interrupted.
#include "bundle_printer.h"
#include "chaos.h"
#include "fault_injector.h"
#include "replay.h"
#include "simulator.h"
#include "stop_request.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>

#include <recording_reader.h>

#include <QString>

namespace {

// The port used when --port is absent; 9100 is the customary one for raw printing. The usage text
// repeats the number by hand, so both have to change together.
constexpr std::uint16_t RawPrintingPort = 9100;

// Takes the stream as a parameter, and --help passes standard output. The option names, defaults,
// fault names and exit statuses are plain text here, tied to the parsing in main by nothing but
// care: an option added there needs its lines here as well.
void printUsage(std::ostream& out)
{
    out << "Usage: printersim [options]\n"
           "\n"
           "A simulated card printer that answers the printer command protocol over\n"
           "TCP and, optionally, over a pseudo-terminal standing in for its USB device.\n"
           "Runs until interrupted (Ctrl+C).\n"
           "\n"
           "Options:\n"
           "  --bind ADDRESS        IPv4 address to listen on (default 127.0.0.1)\n"
           "  --port N              TCP port (default 9100; 0 picks a free port)\n"
           "  --no-tcp              do not listen on TCP (needs --pty)\n"
           "  --pty                 also serve a pseudo-terminal; its path is printed\n"
           "  --output DIR          folder for the rendered cards (default: a temporary\n"
           "                        folder removed at exit)\n"
           "  --settings FILE       printer description to start from (default: the\n"
           "                        built-in one, printersim/data/default-printer.xml)\n"
           "  --from-bundle FILE    start as the printer a support bundle describes: its\n"
           "                        identity, settings, counters, error record, Glintmark\n"
           "                        slot count and software version (secrets the bundle\n"
           "                        masked start empty); a damaged bundle exits 2\n"
           "  --fault NAME[:COUNT]  misbehave on the next COUNT replies (default 1;\n"
           "                        -1 for ever). NAME is one of: drop-in-text,\n"
           "                        drop-in-payload, drop-in-checksum, flip-checksum-bit,\n"
           "                        no-terminator, oversize-text, oversize-payload,\n"
           "                        garbage-before-reply, trickle, no-reply,\n"
           "                        flood-before-reply, trickle-before-reply,\n"
           "                        trickle-in-text, trickle-in-payload, reset-in-text,\n"
           "                        late-reply, other-reply, error-record, noise-burst,\n"
           "                        reset-on-payload (a request with a payload)\n"
           "  --fault-on COMMAND    only replies to this command element carry the\n"
           "                        --fault and count (\"set\" for settings writes,\n"
           "                        \"get\" for reads, ...)\n"
           "  --chaos SEED[:RATE]   misbehave at random: each reply, with probability\n"
           "                        RATE (0 to 1, default 0.2), carries one of the\n"
           "                        faults above, drawn by a generator seeded with SEED\n"
           "                        (0 to 4294967295) alone; each fault is printed with\n"
           "                        the number of the request it hit, and the same seed\n"
           "                        over the same requests fires the same faults again\n"
           "  --late-reply-delay MS how long late-reply keeps the caller waiting\n"
           "                        (default 9000, past the usual 7000 ms reply wait)\n"
           "  --wifi-never-ready    WiFi joins never reach the state \"ready\"\n"
           "  --replay FILE         serve a field recording (docs/field-recordings.md)\n"
           "                        instead of the simulated printer: each request that\n"
           "                        matches the next recorded one gets the recorded\n"
           "                        reply; the first that departs is refused with a\n"
           "                        printer error naming it, and logged on stderr with\n"
           "                        both texts. A reply payload the recording kept by\n"
           "                        size only is served as that many zero bytes\n"
           "  --replay-timing       with --replay, each reply waits as long as the\n"
           "                        recorded printer took to answer\n"
           "  --help                show this text\n"
           "\n"
           "Exit status:\n"
           "  0  stopped; with --replay, every recorded request came in order\n"
           "  1  cannot start (the port is taken, ...)\n"
           "  2  bad usage, or a recording that cannot be replayed\n"
           "  3  with --replay, a request departed from the recording\n"
           "  4  with --replay, stopped before every recorded request came\n"
           "\n"
           "Examples: printersim --port 9100 --pty --output cards\n"
           "          printersim --port 9100 --chaos 7:0.3\n"
           "          printersim --port 0 --replay session.jsonl\n";
}

// Reads a whole decimal number from 0 to 65535 into `port`, which keeps its old value on failure.
// Empty text, text without a number and a number too large for long make stol throw, which ends in
// false like the other refusals.
bool parsePort(const std::string& text, std::uint16_t& port)
{
    try {
        std::size_t used = 0;
        const long value = std::stol(text, &used, 10);
        // stol stops at the first character it cannot use, so the count of used characters tells a
        // clean number from one with a tail: "9100x" uses 4 of 5 and is refused. The range test
        // has to precede the cast, which would turn 65536 into port 0.
        if (used != text.size() || value < 0 || value > 65535)
            return false;
        port = static_cast<std::uint16_t>(value);
        return true;
    } catch (...) {
        return false;
    }
}

// Works like parsePort, for a delay of 0 to 3600000 ms (one hour). `duration` changes on success
// alone, so the caller may pass an option that already holds its default.
bool parseMilliseconds(const std::string& text, std::chrono::milliseconds& duration)
{
    try {
        std::size_t used = 0;
        const long long value = std::stoll(text, &used, 10);
        // stoll accepts a leading plus sign or space, hence the look at the first character.
        // Reading front() is sound here because empty text has already thrown in stoll. "9000ms"
        // uses 4 of 6 characters and is refused.
        if (used != text.size() || value < 0 || value > 3600000 || text.front() == '+' || text.front() == ' ')
            return false;
        duration = std::chrono::milliseconds(value);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

// Goes through four stages: read the options, load the recording or bundle, start the simulator
// and print where it serves, then wait for the stop request. Bad options and unreadable input
// return 2 before the simulator exists, a failed start returns 1, and after a normal stop the
// status is 0 or the replay's verdict.
int main(int argc, char** argv)
{
    printersim::holdStopRequests();

    printersim::Options options;
    options.port = RawPrintingPort;
    // The fault, its count and its command stay out of `options`, because they are handed to the
    // simulator through injectFault once it has started.
    printersim::Fault fault = printersim::Fault::None;
    int faultCount = 1;
    std::string faultCommand;
    std::string replayFile;
    bool replayTiming = false;
    std::string bundleFile;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Fetches the value of the current option and moves `i` past it, so the loop does not read
        // it again as an option. The next argument is taken whatever it looks like: "--output
        // --pty" names a folder "--pty". At the end of the arguments it prints the complaint
        // itself, and callers just return 2.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                std::cerr << "printersim: " << arg << " needs a value; see --help\n";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string text;
        // Ends the program at once, so options after it are not looked at, while a bad option
        // before it has already returned 2.
        if (arg == "--help" || arg == "-h") {
            printUsage(std::cout);
            return 0;
        } else if (arg == "--bind") {
            if (!value(options.bindAddress))
                return 2;
        } else if (arg == "--port") {
            if (!value(text))
                return 2;
            if (!parsePort(text, options.port)) {
                std::cerr << "printersim: --port takes a number from 0 to 65535, not \"" << text << "\"\n";
                return 2;
            }
        } else if (arg == "--no-tcp") {
            options.tcp = false;
        } else if (arg == "--pty") {
            options.pty = true;
        } else if (arg == "--output") {
            if (!value(options.outputDir))
                return 2;
        } else if (arg == "--settings") {
            if (!value(options.settingsFile))
                return 2;
        } else if (arg == "--from-bundle") {
            if (!value(bundleFile))
                return 2;
        } else if (arg == "--fault") {
            if (!value(text))
                return 2;
            // Without a colon, find gives npos and substr(0, npos) is the whole text, so the name
            // needs no separate case and the count is left alone.
            const auto colon = text.find(':');
            const std::string name = text.substr(0, colon);
            bool countOk = true;
            if (colon != std::string::npos) {
                try {
                    std::size_t used = 0;
                    faultCount = std::stoi(text.substr(colon + 1), &used, 10);
                    // The count must reach the end of the text. For "trickle:3" the text has 9
                    // characters and the colon is at 7, so 9 - 7 - 1 = 1 character has to be used,
                    // and is. "trickle:3x" leaves one over, and "trickle:" makes stoi throw.
                    countOk = used == text.size() - colon - 1;
                } catch (...) {
                    countOk = false;
                }
            }
            if (!printersim::faultFromName(name, fault) || !countOk) {
                std::cerr << "printersim: unknown fault \"" << text << "\"; see --help for the names\n";
                return 2;
            }
        } else if (arg == "--fault-on") {
            if (!value(faultCommand))
                return 2;
        } else if (arg == "--chaos") {
            if (!value(text))
                return 2;
            printersim::ChaosSettings chaos;
            std::string problem;
            if (!printersim::parseChaos(text, chaos, &problem)) {
                std::cerr << "printersim: --chaos takes SEED or SEED:RATE; " << problem << "\n";
                return 2;
            }
            // Set after parsing succeeds. Later tests ask whether `options.chaos` holds something,
            // not what its seed is, so a seed of 0 still counts as chaos.
            options.chaos = chaos;
        } else if (arg == "--late-reply-delay") {
            if (!value(text))
                return 2;
            if (!parseMilliseconds(text, options.lateReplyDelay)) {
                std::cerr << "printersim: --late-reply-delay takes milliseconds from 0 to 3600000, not \""
                          << text << "\"\n";
                return 2;
            }
        } else if (arg == "--replay") {
            if (!value(replayFile))
                return 2;
        } else if (arg == "--replay-timing") {
            replayTiming = true;
        } else if (arg == "--wifi-never-ready") {
            options.wifiNeverReady = true;
        } else {
            std::cerr << "printersim: unknown option \"" << arg << "\"; see --help\n";
            return 2;
        }
    }

    // Checks that concern several options wait until the loop is over, so that --replay-timing may
    // stand before or after --replay on the command line.
    if (replayTiming && replayFile.empty()) {
        std::cerr << "printersim: --replay-timing goes with --replay FILE\n";
        return 2;
    }
    if (!replayFile.empty() && (fault != printersim::Fault::None || options.chaos || !bundleFile.empty())) {
        std::cerr << "printersim: --replay serves the recording as it was; it takes no --fault, --chaos or "
                     "--from-bundle\n";
        return 2;
    }
    // Loads the recording before the simulator is built, so a file that cannot be read returns 2
    // with nothing listening. The replay is shared: main keeps its hold through `options` and asks
    // it for counts and the final status after the simulator has stopped.
    if (!replayFile.empty()) {
        recordings::Recording recording;
        QString problem;
        if (!recordings::readRecordingFile(QString::fromStdString(replayFile), recording, &problem)) {
            std::cerr << "printersim: cannot replay " << replayFile << ": " << problem.toStdString() << "\n";
            return 2;
        }
        options.replay = std::make_shared<printersim::Replay>(std::move(recording), replayTiming);
    }

    // Each fault on a line of its own as it fires, from whichever connection
    // it hit: a caller that failed finds the request and the fault here.
    std::mutex printing;
    // The callback holds a reference to `printing`, so the mutex must outlive the simulator. Its
    // declaration above the simulator ensures that, since locals are destroyed in reverse order.
    // std::endl flushes, so the line shows at once even when the output goes to a pipe.
    options.faultFired = [&printing](const printersim::FiredFault& fired) {
        std::lock_guard<std::mutex> lock(printing);
        std::cout << "Fault: request " << fired.request << " (" << fired.command
                  << "): " << printersim::faultName(fired.fault) << std::endl;
    };

    // Refused before anything listens: a bundle is outside input.
    printersim::BundlePrinter bundle;
    std::string error;
    if (!bundleFile.empty() && !printersim::readBundlePrinterFile(bundleFile, bundle, error)) {
        std::cerr << "printersim: " << error << "\n";
        return 2;
    }

    // `options` has to be complete here, with the fault callback and the replay in it; the lines
    // below just read from it.
    printersim::Simulator simulator(options);
    if (!simulator.start(&error)) {
        std::cerr << "printersim: cannot start: " << error << "\n";
        return 1;
    }
    if (fault != printersim::Fault::None)
        simulator.injectFault(fault, faultCount, faultCommand);

    // Held through the whole start-up summary: the simulator is already running, and a fault that
    // fires now waits to print its line until the summary is out.
    std::unique_lock<std::mutex> lock(printing);
    if (!bundleFile.empty()) {
        // The bundle goes into the model before the summary line below, which reads the model
        // name, serial and software version back from the simulator and so shows the bundle's
        // values.
        simulator.withModel(
            [&bundle](printersim::PrinterModel& model) { applyBundlePrinter(bundle, model); });
        std::cout << "Bundle: " << bundleFile << ", printer " << simulator.setting("id-model-name") << " "
                  << simulator.setting("id-printer-serial") << ", software "
                  << simulator.setting("id-version-system")
                  << (bundle.errorRecord.empty() ? ", no error" : ", holding an error") << "\n";
        // Names the emptied settings, so that a user can tell a value the bundle masked from one
        // that was empty on the printer.
        for (const std::string& key : bundle.emptiedSecrets)
            std::cout << "Bundle: " << key << " was masked in the bundle and starts empty\n";
    }
    // The port comes from the simulator and not from `options`: with --port 0 the number is known
    // only once the socket is bound. The terminal path and the card folder are asked for in the
    // same way.
    if (options.tcp)
        std::cout << "TCP: " << options.bindAddress << ":" << simulator.tcpPort() << "\n";
    if (options.pty)
        std::cout << "PTY: " << simulator.ptyPath() << "\n";
    std::cout << "Cards: " << simulator.outputDir() << "\n";
    if (options.chaos)
        std::cout << "Chaos: seed " << options.chaos->seed << ", rate " << options.chaos->rate
                  << ", late replies after " << options.lateReplyDelay.count() << " ms\n";
    if (options.replay) {
        std::cout << "Replay: " << replayFile << ", " << options.replay->recordedRequests() << " requests in "
                  << options.replay->sessions()
                  << " sessions; a reply payload kept by size only is served as that many zero bytes\n";
        // Takes the same mutex as the fault lines although it writes to stderr, so that its
        // account does not land in the middle of the summary when both streams go to one terminal.
        options.replay->onDeparture([&printing](const std::string& account) {
            std::lock_guard<std::mutex> lock(printing);
            std::cerr << "printersim: the replay departed: " << account << std::endl;
        });
    }
    // The lines above end in "\n", which does not flush a pipe or a file. Without this, a script
    // that waits for the port or the terminal path could see nothing until the program ends.
    std::cout << std::flush;
    // Must come before the wait: a connection reporting a fault or a departure would otherwise
    // block on the mutex for as long as the program runs.
    lock.unlock();

    printersim::waitForStopRequest();
    simulator.stop();
    if (!options.replay)
        return 0;
    // Read after the stop, so that requests answered up to then count. A departure was reported
    // when it happened; a replay that ended early has had no message yet, so it gets one here with
    // both counts.
    const int status = printersim::replayStatus(*options.replay);
    if (status == printersim::ReplayStatus::Unfinished)
        std::cerr << "printersim: stopped after " << options.replay->answeredRequests() << " of the "
                  << options.replay->recordedRequests() << " recorded requests\n";
    return status;
}
