// One network address asked for some settings within a deadline that covers
// the connection and the reply together, and what became of it: the printer's
// answer, or why there was none.
#pragma once

#include <veracomms/veracomms.h>

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class ProbeOutcome {
    NotTried, // the search was cancelled before this address came up
    Answered,
    Refused, // nothing listens on the port
    NoAnswer, // no connection, or no whole reply, within the deadline
    DamagedReply, // the reply broke off or failed its checks
    Unreachable, // the system could not try (no route, network down, ...)
};

struct ProbeResult {
    std::string address;
    ProbeOutcome outcome = ProbeOutcome::NotTried;
    int openError = 0; // errno of a connection that failed
    Kestrum::KeyValStore settings; // the keys asked for, as answered; empty unless Answered
    std::string error; // the printer's current error record; empty when none

    bool answered() const { return outcome == ProbeOutcome::Answered; }
    std::string value(const std::string& key) const;
};

ProbeResult probePrinter(const std::string& address, std::uint16_t port, const std::vector<std::string>& keys,
    unsigned deadlineMs);

// Opens the printer at address:port for a longer job (a software update), with the probe's connect deadline;
// empty when it cannot be reached.
std::unique_ptr<Kestrum::Printer> openFleetPrinter(
    const std::string& address, std::uint16_t port, unsigned deadlineMs);

// "answered", "refused", "no-answer", "damaged-reply", "unreachable", "not-tried".
const char* outcomeName(ProbeOutcome outcome);

// Why an address gave no answer, as one phrase ("refused the connection", ...);
// empty for one that answered.
QString describeOutcome(const ProbeResult& result);
// The printer's current error as its brief text ("Cleaning required"), empty when none.
QString errorBrief(const std::string& errorRecord);
