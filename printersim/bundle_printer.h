// The printer a support bundle describes (support_bundles/support_bundle.h),
// for starting a simulated one like it: its settings (identity, counters,
// Glintmark slot count and software version among them) and its error
// record. The bundle is outside input: anything damaged or hostile is refused
// with a sentence before the simulator starts.
#pragma once

#include "printer_model.h"

#include <QByteArray>

#include <map>
#include <string>
#include <vector>

namespace printersim {

struct BundlePrinter {
    std::map<std::string, std::string> settings;
    std::string errorRecord; // as the printer sent it; empty for none
    // Secrets the bundle holds masked: they start empty.
    std::vector<std::string> emptiedSecrets;
};

// False with the sentence in `error`.
bool readBundlePrinter(const QByteArray& bundle, BundlePrinter& printer, std::string& error);
// Reads the file (at most the size a bundle may have) and the bundle in it.
bool readBundlePrinterFile(const std::string& path, BundlePrinter& printer, std::string& error);

// Every setting takes the bundle's value as the printer itself would store
// it (read-only ones too); a key the description lacks is added as one the
// printer only reports. The error record is set as it was.
void applyBundlePrinter(const BundlePrinter& printer, PrinterModel& model);

} // namespace printersim
