// One software image sent to many printers, a few at a time. The image is
// checked once beforehand (software_update_operation); here every printer is
// first asked who it is, those the image does not fit (another model, or a
// version older than they run, unless allowed) or that already run its
// version are passed over, and the rest go through the one software update
// procedure (procedures/software_update.h): sent the image and waited for
// until they answer with the new version. One printer failing never stops the
// others. Once *interrupt turns true no further printer is started; those
// under way finish their transfer (or fail it) and are waited for as usual.
#pragma once

#include "fleet_scan.h"
#include "software_update_operation.h"

#include <QJsonObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

struct StagedUpdateOptions {
    unsigned parallel = 2;
    ScanOptions probe; // how printers are asked who they are, and whether they are back
    std::chrono::milliseconds restartLimit { 180000 }; // for the printer to answer with the new version
    std::chrono::milliseconds pollInterval { 1000 };
    // Lifts the version rules for the whole fleet; an image for another
    // model is never sent to a fleet, whatever is chosen.
    bool allowOlder = false;
    bool reinstall = false;
};

enum class UpdateOutcome {
    Updated,
    AlreadyCurrent, // runs the image's version already
    OtherModel, // the image is not built for this model
    OlderImage, // runs a newer version than the image's
    NotReached, // did not answer who it is
    Failed,
    NotStarted, // interrupted before its turn
};

struct PrinterUpdate {
    ProbeResult before; // who the printer said it was
    UpdateOutcome outcome = UpdateOutcome::NotStarted;
    std::string versionAfter; // as the printer reported it once back
    QString detail; // why it failed, in a sentence; empty otherwise
};

// Called as each printer starts its transfer (started true) and once it is
// settled, from the working threads but never two at a time.
using UpdateEvent = std::function<void(const PrinterUpdate& printer, bool started)>;

std::vector<PrinterUpdate> updateFleet(const std::vector<std::string>& addresses,
    const std::vector<std::uint8_t>& image, const StagedUpdateOptions& options,
    const std::atomic<bool>* interrupt = nullptr, const UpdateEvent& event = {});

// "127.0.0.5  KV718 Duplex KV7180042137  4.2.17 -> 4.3.0  updated" and the like.
QString updateSummaryLine(const PrinterUpdate& printer, const SoftwareLabel& label);
// { "schema": 1, "file": ..., "version": ..., "printers": [ { "address", "outcome", ... } ] }
QJsonObject updateReportJson(
    const std::vector<PrinterUpdate>& printers, const QString& file, const SoftwareLabel& label);
const char* outcomeName(UpdateOutcome outcome);
