// The simulated printer: a real peer for tests and the program's demo mode.
// It serves one reply frame per request over TCP and over a pseudo-terminal
// that stands in for a USB printer device, keeps the printer's state, and can
// be told to misbehave.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace printersim {

// Ways to misbehave on the next replies (see Simulator::injectFault).
enum class Fault {
    None,
    DropInText, // close the connection in the middle of the reply text
    DropInPayload, // ... in the middle of the reply payload
    DropInChecksum, // ... after two of the four checksum bytes
    FlipChecksumBit, // send a checksum with one bit flipped
    NoTerminator, // send the text and never the 0x00
    OversizeText, // a reply text over 6000 bytes
    OversizePayload, // a binary-size over 100 MiB
    GarbageBeforeReply, // stray bytes before the first '<' (a good reply follows)
    Trickle, // send the reply one byte every few milliseconds
    NoReply, // read the request and answer nothing
    FloodBeforeReply, // more stray bytes before the '<' than a reader takes (a good reply follows)
    TrickleBeforeReply, // stray bytes, one at a time and slowly, instead of a reply
    TrickleInText, // half the reply text, then the rest one byte at a time, slowly
    TrickleInPayload, // the text and half the payload, then the rest one byte at a time, slowly
    ResetInText, // reset the connection in the middle of the reply text (a pseudo-terminal just stops)
    ResetOnPayload, // reset the connection once a request with a payload is in, without acting on it
                    // (a transfer that breaks off); requests without a payload are served and not counted
    LateReply, // a good reply, but only after Options::lateReplyDelay, longer than a caller waits
    OtherReply, // a good reply that belongs to another command than the one asked
    ErrorRecord, // the printer falls into an error as it answers: the record is set and the reply carries it
    NoiseBurst, // a burst of bytes that is no frame in place of the reply
};

class Replay;

// A printer that misbehaves at random: each reply, with probability `rate`,
// carries one fault drawn by a generator seeded with `seed` alone, so that
// the same seed over the same requests fires the same faults again (see
// chaos.h).
struct ChaosSettings {
    std::uint32_t seed = 0;
    double rate = 0.2;
};

// A fault the printer fired, as the journal records it with its request.
struct FiredFault {
    std::uint64_t request = 0; // the request's number (see Request::number)
    std::string command; // its command element, e.g. "get"
    Fault fault = Fault::None;
};

// Connections open at a set of simulators, and the most there ever were at
// once: several simulators handed the same gauge count together, as a client
// that talks to many printers sees them.
struct ConnectionGauge {
    std::atomic<int> open { 0 };
    std::atomic<int> peak { 0 };
};

struct Options {
    std::string bindAddress = "127.0.0.1";
    std::uint16_t port = 0; // 0: any free port; tcpPort() tells which
    bool tcp = true;
    bool pty = false; // also serve a pseudo-terminal "USB device"
    std::string outputDir; // rendered cards go here; empty: a private temporary folder
    std::string settingsFile; // default printer settings; empty: the built-in data file
    bool wifiNeverReady = false; // WiFi joins never reach "ready"
    std::chrono::milliseconds wifiStepDuration { 1200 }; // how long each WiFi state lasts
    // How long wait-for-printer waits for a busy printer before answering anyway.
    std::chrono::milliseconds waitForPrinterLimit { 90000 };
    // The printer's sense of time (WiFi states, busy periods); empty: the steady clock.
    // Tests step it by hand instead of sleeping.
    std::function<std::chrono::steady_clock::time_point()> clock;
    std::shared_ptr<ConnectionGauge> connections; // null: not counted
    // How long a LateReply keeps the caller waiting: longer than the library's
    // 7 s reply wait, so that the caller gives up first.
    std::chrono::milliseconds lateReplyDelay { 9000 };
    std::optional<ChaosSettings> chaos; // empty: faults only when injected
    // Told of every fault as it fires, on the connection's thread; empty: not told.
    std::function<void(const FiredFault&)> faultFired;
    // A field recording to serve in place of the model (replay.h); null: the model answers.
    std::shared_ptr<Replay> replay;
};

struct PrinterModel;

// One request as the simulator received it.
struct Request {
    std::string text; // the XML document text
    std::size_t payloadSize = 0;
    std::uint32_t payloadChecksum = 0; // the frame's checksum over the payload alone
    // What the printer did wrong with this request (its reply, or the request
    // itself for ResetOnPayload); None when it behaved.
    Fault fault = Fault::None;
    // 1 for the first request the printer received; clearJournal() does not
    // start the count again, so a number names one request of a whole run.
    std::uint64_t number = 0;
};

class Simulator {
public:
    explicit Simulator(Options options = {});
    ~Simulator(); // stops serving
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Starts serving on a thread of its own. False with a reason on failure.
    bool start(std::string* error = nullptr);
    void stop();

    std::uint16_t tcpPort() const;
    std::string ptyPath() const; // slave side of the pseudo-terminal; empty without one

    // The fault applies to the next `times` replies (-1: until cleared with
    // Fault::None); with a `command`, to the next replies to that command
    // element alone ("set", "get", ...).
    void injectFault(Fault fault, int times = 1, const std::string& command = {});

    // Journal of every request received, oldest first.
    std::vector<Request> requests() const;
    // The journal's requests that a fault hit, oldest first.
    std::vector<FiredFault> faultsFired() const;
    void clearJournal();

    // Printer state, for tests and for the demo.
    std::string setting(const std::string& key) const; // empty when absent
    bool hasSetting(const std::string& key) const;
    void setSetting(const std::string& key, const std::string& value);
    void removeSetting(const std::string& key);
    std::map<std::string, std::string> settings() const;
    // The current error record: TAB-separated code, brief, detail, retry, cancel; empty for none.
    void setErrorRecord(const std::string& record);
    std::string errorRecord() const;

    std::string outputDir() const; // where rendered card sides are written as PNG files

    void setWifiNeverReady(bool never);
    // Runs f on the printer's whole state under the lock every command takes.
    void withModel(const std::function<void(PrinterModel&)>& f);

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};

} // namespace printersim
