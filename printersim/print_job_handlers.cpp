// The card print job: decoded, printed to PNG files in the output folder, its
// stripe kept for the next magnetic read. The printer never answers it, so a
// job it cannot print leaves its reason in the stored error record, where the
// next status read finds it and cancel clears it.
#include "card_printing.h"
#include "handler.h"

#include <chrono>

namespace printersim {

namespace {

// How long one card keeps the printer busy (wait-for-printer waits it out).
constexpr std::chrono::milliseconds CardPrintDuration { 300 };

void recordJobRefusal(PrinterModel& model, const Refusal& refusal)
{
    model.errorRecord
        = PrinterModel::makeErrorRecord(refusal.code, { refusal.brief, refusal.detail, false, true });
}

bool handleCard(PrinterModel& model, pugi::xml_node request, const std::vector<std::uint8_t>& payload,
    pugi::xml_node, std::vector<std::uint8_t>&)
{
    // A printer in error prints nothing; the standing error tells why.
    if (!model.errorRecord.empty())
        return false;
    const CardJobResult decoded = decodeCardJob(request, payload);
    if (!decoded.job) {
        recordJobRefusal(
            model, makeRefusal(DataRefusalCode::PrintJobRefused, "Print job refused", decoded.error));
        return false;
    }
    const CardJob& job = *decoded.job;
    PrintedCards printed;
    const int firstCardNumber = model.cardsPrinted + int(model.cardsUnderway.size()) + 1;
    const RefusalOr refusal = printCards(job, model.outputDir, firstCardNumber, model.glintmarkSlots,
        glintmarkSlotCount(model.value(WatermarkSlotsSetting)), printed);
    if (printed.cards > 0) {
        model.cardPosition = Position::Ejected;
        model.startCards(printed.cards, CardPrintDuration);
    }
    if (refusal) {
        recordJobRefusal(model, *refusal);
        return false;
    }
    if (job.encodesStripe)
        model.magTracks = job.tracks;
    return false;
}

} // namespace

void addPrintJobHandlers(HandlerTable& table)
{
    table["card"] = handleCard;
}

} // namespace printersim
