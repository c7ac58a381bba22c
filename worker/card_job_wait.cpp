#include "card_job_wait.h"

#include <cerrno>
#include <cstdlib>
#include <optional>

namespace {

// Waits in a row that may end with no card more before the printer is taken
// to be stuck: a single one may cover a card that started late (the printer
// was still finishing an earlier job) and takes longer than what is left of
// the printer's own wait.
constexpr int IdleWaitsAllowed = 2;

// The counter's value; empty when the printer does not report one as a number.
std::optional<long long> cardCounter(Kestrum::Printer& printer, bool& ok, std::string& error)
{
    Kestrum::KeyValStore counter = { { CardCounterKey, "" } };
    ok = printer.readSettings(counter, error, 0);
    const std::string& text = counter[CardCounterKey];
    if (!ok || text.empty())
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0')
        return std::nullopt;
    return value;
}

} // namespace

CardJobOutcome printCardAndWait(Kestrum::Printer& printer, const Kestrum::PrintOptions& options,
    const Kestrum::ImageData& images, const Kestrum::MagData& mag, int cards)
{
    CardJobOutcome outcome;
    std::string error;
    const std::optional<long long> before = cardCounter(printer, outcome.commsOk, error);
    if (!outcome.commsOk)
        return outcome;
    outcome.counted = before.has_value();
    outcome.commsOk = printer.printCard(options, images, mag);
    if (!outcome.commsOk)
        return outcome;

    long long lastSeen = before.value_or(0);
    for (int idleWaits = 0;;) {
        outcome.commsOk = printer.waitForPrinter(outcome.error);
        // A refused job leaves its reason in the error record, which the
        // wait's reply carries.
        if (!outcome.commsOk || !outcome.error.empty())
            return outcome;
        if (!outcome.counted) {
            outcome.done = true;
            return outcome;
        }
        const std::optional<long long> now = cardCounter(printer, outcome.commsOk, outcome.error);
        if (!outcome.commsOk || !outcome.error.empty())
            return outcome;
        const long long seen = now.value_or(lastSeen);
        outcome.cardsMade = seen - *before;
        if (outcome.cardsMade >= cards) {
            outcome.done = true;
            return outcome;
        }
        idleWaits = seen > lastSeen ? 0 : idleWaits + 1;
        if (idleWaits == IdleWaitsAllowed)
            return outcome;
        lastSeen = seen;
    }
}
