#include "printer_probe.h"

#include "system_error.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace {

QString text(const char* source)
{
    return QCoreApplication::translate("PrinterProbe", source);
}

// Only the two errno values that tell something about the address get their own outcome; the rest
// become Unreachable, whose description adds the system's error text.
ProbeOutcome connectionOutcome(int error)
{
    switch (error) {
    case ECONNREFUSED:
        return ProbeOutcome::Refused;
    case ETIMEDOUT:
        return ProbeOutcome::NoAnswer;
    default:
        return ProbeOutcome::Unreachable;
    }
}

// One factory for every open of the fleet's, on any thread, made on first use
// and kept: a printer works only while the socket layer it was opened in is
// up, and the fleet's printers may outlive the call that asked for them.
Kestrum::Comms& fleetComms()
{
    static Kestrum::Comms comms;
    return comms;
}

} // namespace

// A key that is not held reads as empty, so callers can ask without checking the outcome first.
std::string ProbeResult::value(const std::string& key) const
{
    const auto found = settings.find(key);
    return found == settings.end() ? std::string() : found->second;
}

ProbeResult probePrinter(
    const std::string& address, std::uint16_t port, const std::vector<std::string>& keys, unsigned deadlineMs)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    ProbeResult result { address, ProbeOutcome::NotTried, 0, {}, {} };
    const std::unique_ptr<Kestrum::Printer> printer = openFleetPrinter(address, port, deadlineMs);
    if (!printer) {
        result.openError = Kestrum::lastOpenError();
        result.outcome = connectionOutcome(result.openError);
        return result;
    }
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    // A silent printer gets all that is left of the deadline the user set.
    // The library waits that long for the first byte and again for the rest
    // of the text, so only a reply that starts at the very end may take up to
    // twice as long; one that trickles from the start ends within it.
    const unsigned replyTimeout = std::max<unsigned>(1, deadlineMs - std::min<unsigned>(deadlineMs, spent));
    Kestrum::KeyValStore values;
    for (const std::string& key : keys)
        values.emplace(key, std::string());
    const Clock::time_point asked = Clock::now();
    if (printer->readSettings(values, result.error, replyTimeout)) {
        result.outcome = ProbeOutcome::Answered;
        result.settings = std::move(values);
        return result;
    }
    result.error.clear();
    // The library gives up early only on what came wrong; a reply that never
    // came (or never finished) runs the timeout out.
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked).count();
    result.outcome = waited >= replyTimeout ? ProbeOutcome::NoAnswer : ProbeOutcome::DamagedReply;
    return result;
}

std::unique_ptr<Kestrum::Printer> openFleetPrinter(
    const std::string& address, std::uint16_t port, unsigned deadlineMs)
{
    Kestrum::OpenOptions options;
    options.connectTimeoutMs = deadlineMs;
    return fleetComms().getEthernetPrinter(address, Kestrum::Port(port), options);
}

const char* outcomeName(ProbeOutcome outcome)
{
    switch (outcome) {
    case ProbeOutcome::NotTried:
        return "not-tried";
    case ProbeOutcome::Answered:
        return "answered";
    case ProbeOutcome::Refused:
        return "refused";
    case ProbeOutcome::NoAnswer:
        return "no-answer";
    case ProbeOutcome::DamagedReply:
        return "damaged-reply";
    case ProbeOutcome::Unreachable:
        return "unreachable";
    }
    return "";
}

QString describeOutcome(const ProbeResult& result)
{
    switch (result.outcome) {
    case ProbeOutcome::Answered:
        return {};
    case ProbeOutcome::NotTried:
        return text("not tried (the search was stopped)");
    case ProbeOutcome::Refused:
        return text("refused the connection (no printer service on this address)");
    case ProbeOutcome::NoAnswer:
        return text("no answer within the deadline");
    case ProbeOutcome::DamagedReply:
        return text("damaged reply (the answer broke off or failed its checksum)");
    case ProbeOutcome::Unreachable:
        return text("could not be reached: %1")
            .arg(QString::fromStdString(systemErrorText(result.openError)));
    }
    return {};
}

// The record is split at tabs and its second field is the brief text. Without a second field, or
// with an empty one, the first field stands in, so a record that starts with text never reads as
// no error.
QString errorBrief(const std::string& errorRecord)
{
    if (errorRecord.empty())
        return {};
    const QStringList fields = QString::fromStdString(errorRecord).split(QLatin1Char('\t'));
    return fields.size() > 1 && !fields.at(1).isEmpty() ? fields.at(1) : fields.at(0);
}
