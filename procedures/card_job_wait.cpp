#include "card_job_wait.h"

#include "printer_commands.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstdlib>
#include <optional>

namespace {

QString text(const char* source, int n = -1)
{
    return QCoreApplication::translate("CardJob", source, nullptr, n);
}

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
    const std::string& value = counter[CardCounterKey];
    if (!ok || value.empty())
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long long number = std::strtoll(value.c_str(), &end, 10);
    if (errno != 0 || *end != '\0')
        return std::nullopt;
    return number;
}

struct Wait {
    bool commsOk = false;
    std::string error;
    bool done = false;
    bool sent = false; // the printer took the job
};

// Sends the job and waits for its cards; fills cardsMade and counted.
Wait sendAndWait(Kestrum::Printer& printer, const Kestrum::PrintOptions& options, const Kestrum::ImageData& images,
    const Kestrum::MagData& mag, CardJobResult& result)
{
    Wait wait;
    const std::optional<long long> before = cardCounter(printer, wait.commsOk, wait.error);
    if (!wait.commsOk)
        return wait;
    result.counted = before.has_value();
    wait.commsOk = printer.printCard(options, images, mag);
    if (!wait.commsOk)
        return wait;
    wait.sent = true;

    long long lastSeen = before.value_or(0);
    for (int idleWaits = 0;;) {
        wait.commsOk = printer.waitForPrinter(wait.error);
        // A refused job leaves its reason in the error record, which the
        // wait's reply carries.
        if (!wait.commsOk || !wait.error.empty())
            return wait;
        if (!result.counted) {
            wait.done = true;
            return wait;
        }
        const std::optional<long long> now = cardCounter(printer, wait.commsOk, wait.error);
        if (!wait.commsOk || !wait.error.empty())
            return wait;
        const long long seen = now.value_or(lastSeen);
        result.cardsMade = seen - *before;
        if (result.cardsMade >= result.cards) {
            wait.done = true;
            return wait;
        }
        idleWaits = seen > lastSeen ? 0 : idleWaits + 1;
        if (idleWaits == IdleWaitsAllowed)
            return wait;
        lastSeen = seen;
    }
}

QString refusalSentence(CardJobKind kind, const ErrorRecord& record)
{
    return kind == CardJobKind::Image
        ? text("The printer did not print the image: %1").arg(record.explanation())
        : text("The printer did not write the magnetic stripe: %1").arg(record.explanation());
}

QString unfinishedSentence(CardJobKind kind, const CardJobResult& result)
{
    return kind == CardJobKind::Image
        ? text("The printer is still printing: %1 of %2 cards are out and none came out while waiting. Check "
               "the printer before sending another job.")
              .arg(result.cardsMade)
              .arg(result.cards)
        : text("The printer is still encoding the card: it did not come out while waiting. Check the printer "
               "before sending another job.");
}

// The printer was lost once it had the job: what it had made by then is all
// the user can be told, and it may have made more since.
QString interruptedSentence(CardJobKind kind, const CardJobResult& result)
{
    if (kind == CardJobKind::MagneticStripe)
        return text("The magnetic write was interrupted: the printer stopped answering before the card came "
                    "out. Check the card and the printer before writing it again.");
    if (!result.counted)
        return text("The print job was interrupted: the printer stopped answering while it printed. Check how "
                    "many of the %n card(s) came out before printing again.",
            result.cards);
    return text("The print job was interrupted: the printer stopped answering with %1 of %2 cards out. Check "
                "the printer before printing the rest.")
        .arg(result.cardsMade)
        .arg(result.cards);
}

QString doneSentence(CardJobKind kind, int cards)
{
    return kind == CardJobKind::Image ? text("Image printed on %n card(s).", cards)
                                      : text("Magnetic stripe written.");
}

} // namespace

CardJobResult runCardJob(Kestrum::Printer& printer, CardJobKind kind, const Kestrum::PrintOptions& options,
    const Kestrum::ImageData& images, const Kestrum::MagData& mag, int cards, ProcedureSink& sink)
{
    CardJobResult result;
    result.cards = cards;
    printer.setProgressObserver(
        [&sink](std::uint64_t done, std::uint64_t total) { sink.progress(qint64(done), qint64(total)); });
    const Wait wait = sendAndWait(printer, options, images, mag, result);
    printer.setProgressObserver({});
    if (!wait.commsOk) {
        result.ending = ProcedureResult::Ending::ExchangeFailed;
        result.failure = failureOf(printer);
        if (wait.sent)
            result.sentence = interruptedSentence(kind, result);
        return result;
    }
    result.record = ErrorRecord::parse(wait.error);
    if (!result.record.isEmpty()) {
        result.ending = ProcedureResult::Ending::PrinterRefused;
        result.sentence = refusalSentence(kind, result.record);
    } else if (!wait.done) {
        result.ending = ProcedureResult::Ending::Unfinished;
        result.sentence = unfinishedSentence(kind, result);
    } else {
        result.ending = ProcedureResult::Ending::Done;
        result.sentence = doneSentence(kind, cards);
    }
    return result;
}
