/*
 * Keeps the printer's clock-driven state: how long it is busy, which cards are still underway and
 * the counters kept as setting texts. startCards queues a finish time per card, and
 * finishPrintedCards later moves the due ones into the statistics, so counts advance only when it
 * is called. All times come from now(), which a test may replace.
 */
#include "printer_model.h"

#include <algorithm>
#include <string>

namespace printersim {

std::string PrinterModel::value(const std::string& key) const
{
    const auto found = settings.find(key);
    return found == settings.end() ? std::string() : found->second.value;
}

void PrinterModel::assign(const std::string& key, const std::string& newValue)
{
    // An unknown key is created here, with no limits and writable.
    settings[key].value = newValue;
}

void PrinterModel::makeBusyFor(std::chrono::milliseconds duration)
{
    const auto until = now() + duration;
    // Only ever extends the busy time; a shorter job does not cut a longer one.
    if (until > busyUntil)
        busyUntil = until;
}

namespace {

long long numberOr(const std::string& text, long long fallback)
{
    try {
        std::size_t used = 0;
        const long long number = std::stoll(text, &used, 10);
        // Text with anything after the number, such as "12a", gives the fallback, as do empty and
        // overflowing texts.
        return used == text.size() ? number : fallback;
    } catch (...) {
        return fallback;
    }
}

void increment(PrinterModel& model, const std::string& key)
{
    // A counter the description leaves out is not created.
    if (model.settings.count(key))
        model.assign(key, std::to_string(numberOr(model.value(key), 0) + 1));
}

} // namespace

void PrinterModel::countPrintedCard()
{
    ++cardsPrinted;
    increment(*this, "stats-total-cards");
    increment(*this, "stats-cards-on-printhead");
    increment(*this, "stats-cards-since-cleaned");
    if (settings.count("clean-overdue")) {
        const long long since = numberOr(value("stats-cards-since-cleaned"), 0);
        const long long between = numberOr(value("clean-cards-between-prompts"), 0);
        // With 100 cards between prompts, the 100th since cleaning turns this true; 0 or an
        // unreadable interval turns the prompt off.
        assign("clean-overdue", between > 0 && since >= between ? "true" : "false");
    }
}

void PrinterModel::startCards(int count, std::chrono::milliseconds each)
{
    // On an idle printer, 3 cards of 300 ms finish at 300, 600 and 900 ms from now; on a busy one
    // they follow busyUntil.
    auto finish = std::max(now(), busyUntil);
    for (int card = 0; card < count; ++card) {
        finish += each;
        cardsUnderway.push_back(finish);
    }
    busyUntil = finish;
}

void PrinterModel::finishPrintedCards()
{
    const auto time = now();
    // Stops at the first card not yet due, which relies on the queue being in finishing order.
    while (!cardsUnderway.empty() && cardsUnderway.front() <= time) {
        cardsUnderway.pop_front();
        countPrintedCard();
    }
}

std::string PrinterModel::makeErrorRecord(int code, const ErrorDefinition& definition)
{
    return std::to_string(code) + '\t' + definition.brief + '\t' + definition.detail + '\t'
        + (definition.retryAllowed ? "true" : "") + '\t' + (definition.cancelAllowed ? "true" : "");
}

bool PrinterModel::waitUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit)
{
    const auto deadline = now() + limit;
    // ready() is tested before the deadline, so a condition that already holds succeeds even with
    // a zero limit. Without a lock or condition variable set there is no way to wait, and it gives
    // up at once.
    while (!ready()) {
        if ((stopping && *stopping) || now() >= deadline || !heldLock || !changed)
            return false;
        // Short waits: the clock may be a test's hand-stepped one that no
        // notification accompanies.
        changed->wait_for(*heldLock, std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace printersim
