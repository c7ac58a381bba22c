// A system software update, prepared for every front end: the file must pass
// the check of every file sent to a printer, its content must be an update,
// and it must fit the printer.
//
// A raw image carries no mark of its own, so beyond what the library refuses
// outright (a frame holding another request) the name decides, as the
// window's file filter does: a .bin image or a .prn frame, or a frame the
// library recognises whatever its name.
//
// Fit: an image that names the models it is built for is refused for any
// other model; one older than what the printer runs is refused, and one of
// the very version it runs is not sent again. Each rule has its override
// (the tool's --force, --allow-older and --reinstall; a question in the
// window); none overrides the library's verdict or a file that cannot be read.
// A fact not known (no model or version read) refuses nothing.
#pragma once

#include "prepared.h"
#include "printer_facts.h"
#include "software_label.h"

#include <QString>

#include <cstdint>
#include <vector>

struct SoftwareUpdate {
    QString path;
    std::vector<std::uint8_t> image; // the file's bytes, exactly as checked
    SoftwareLabel label; // what the image says of itself
};

struct SoftwareUpdateChoices {
    bool force = false; // send an image for another model, or whose name or look is not an update's
    bool allowOlder = false; // install a version older than the printer runs
    bool reinstall = false; // install the version the printer runs again
};

// The rule that refused an update and that the user may lift.
enum class SoftwareOverride { None, Force, AllowOlder, Reinstall };

// Reads the whole file: call it off the GUI thread. When the update is
// refused by one rule the user may lift, *overridable names it (None
// otherwise, and when it is accepted).
Prepared<SoftwareUpdate> prepareSoftwareUpdate(const QString& path, const SoftwareUpdateChoices& choices,
    const PrinterFacts& facts, SoftwareOverride* overridable = nullptr);

// The fit rules alone, for an image already read (the fleet asks this of
// every printer): the override a refusal needs, None when the image fits.
SoftwareOverride softwareMisfit(
    const SoftwareLabel& label, const PrinterFacts& facts, const SoftwareUpdateChoices& choices);
// The sentence of a misfit, naming the file as `path`.
QString softwareMisfitSentence(
    SoftwareOverride misfit, const QString& path, const SoftwareLabel& label, const PrinterFacts& facts);
