// The commands that move bulk data through the payload: mag-read,
// update-glintmark, get-glintmark-preview, get-report and update-software.
#include "glintmark_slots.h"
#include "handler.h"
#include "mag_read_reply.h"
#include "report_archive.h"
#include "software_update.h"

#include <chrono>
#include <ctime>

namespace printersim {

namespace {

// The printer restarts into the new software; wait-for-printer waits it out.
constexpr std::chrono::milliseconds SoftwareInstallDuration { 2000 };

// Passes on a refusal returned by one of the helpers that do the actual work.
void refuse(pugi::xml_node replyPrn, const Refusal& refusal)
{
    refuseCommand(replyPrn, refusal.code, refusal.brief, refusal.detail);
}

// Read from the settings on each call, so a changed slot setting applies from the next request on.
int slotCount(const PrinterModel& model)
{
    return glintmarkSlotCount(model.value(WatermarkSlotsSetting));
}

// The direction is checked before the error state, so a bad one is refused even by a printer in
// error. Refusals return true as well; the reply tells the outcome.
bool handleMagRead(PrinterModel& model, pugi::xml_node request, const std::vector<std::uint8_t>&,
    pugi::xml_node replyPrn, std::vector<std::uint8_t>& replyPayload)
{
    const pugi::xml_node direction = request.child("direction");
    const std::string directionText = direction.text().get();
    // A request without a direction is accepted, but an empty direction element is refused, since
    // its text is neither 0 nor 1.
    if (direction && directionText != "0" && directionText != "1") {
        refuseCommand(replyPrn, RefusalCode::InvalidArgument, "Invalid direction",
            "mag-read reads in direction 0 (ISO) or 1 (JIS-2), not \"" + directionText + "\".");
        return true;
    }
    // A printer in error reads nothing; the reply carries the error.
    if (!model.errorRecord.empty())
        return true;
    // The card is fed to the encoder, read and left there for the caller to eject.
    writeMagReadResponse(model.magTracks, replyPrn, replyPayload);
    // Reached only after a read; a refusal or a printer in error leaves the card where it was.
    model.cardPosition = Position::EncoderModule;
    return true;
}

bool handleUpdateGlintmark(PrinterModel& model, pugi::xml_node request,
    const std::vector<std::uint8_t>& payload, pugi::xml_node replyPrn, std::vector<std::uint8_t>&)
{
    if (const RefusalOr refusal = storeGlintmark(model.glintmarkSlots, slotCount(model), request, payload))
        refuse(replyPrn, *refusal);
    return true;
}

// The helper writes the preview straight into the reply payload; the XML reply is touched here
// only for a refusal.
bool handleGetGlintmarkPreview(PrinterModel& model, pugi::xml_node request, const std::vector<std::uint8_t>&,
    pugi::xml_node replyPrn, std::vector<std::uint8_t>& replyPayload)
{
    if (const RefusalOr refusal
        = previewGlintmark(model.glintmarkSlots, slotCount(model), request, replyPayload))
        refuse(replyPrn, *refusal);
    return true;
}

// Nothing is refused here, and a printer in error still delivers its report, with the error record
// in it.
bool handleGetReport(PrinterModel& model, pugi::xml_node, const std::vector<std::uint8_t>&, pugi::xml_node,
    std::vector<std::uint8_t>& replyPayload)
{
    ReportContents contents;
    for (const auto& [key, setting] : model.settings)
        contents.settings[key] = setting.value;
    contents.errorRecord = model.errorRecord;
    contents.journalCommands = model.commandsReceived;
    contents.systemVersion = model.value(SystemVersionSetting);
    // A size of 0 means that no update was installed yet. It cannot stand for an empty image,
    // which installSoftware refuses.
    if (model.lastSoftwareUpdateSize > 0)
        contents.lastUpdate
            = SoftwareUpdateRecord { model.lastSoftwareUpdateSize, model.lastSoftwareUpdateCrc };
    contents.cardsPrinted = model.cardsPrinted;
    contents.created = std::time(nullptr);
    replyPayload = buildReportArchive(contents);
    return true;
}

// The model changes only after installSoftware has accepted the image, so a refused update leaves
// version, error, card position and last update record as they were.
bool handleUpdateSoftware(PrinterModel& model, pugi::xml_node request,
    const std::vector<std::uint8_t>& payload, pugi::xml_node replyPrn, std::vector<std::uint8_t>&)
{
    InstalledSoftware installed;
    // The current version goes in as the base to count up from when neither request nor image
    // names one.
    if (const RefusalOr refusal
        = installSoftware(request, payload, model.value(SystemVersionSetting), installed)) {
        refuse(replyPrn, *refusal);
        return true;
    }
    // Size and checksum are stored with the version because handleGetReport later reports them as
    // the last update.
    model.assign(SystemVersionSetting, installed.version);
    model.lastSoftwareUpdateSize = installed.record.size;
    model.lastSoftwareUpdateCrc = installed.record.crc32;
    // Installing restarts the printer, which forgets its error and parks the mechanism.
    model.errorRecord.clear();
    model.cardPosition = Position::Source;
    model.makeBusyFor(SoftwareInstallDuration);
    return true;
}

} // namespace

// Enters each handler under the name of its command element; an entry already there under that
// name is replaced.
void addTransferHandlers(HandlerTable& table)
{
    table["mag-read"] = handleMagRead;
    table["update-glintmark"] = handleUpdateGlintmark;
    table["get-glintmark-preview"] = handleGetGlintmarkPreview;
    table["get-report"] = handleGetReport;
    table["update-software"] = handleUpdateSoftware;
}

} // namespace printersim
