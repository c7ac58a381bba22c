// What is known of the connected printer when an operation is prepared. A
// fact not read yet stays unknown, and an operation refuses only on what is
// known: whatever is unknown is left for the printer itself to refuse.
//
// The window fills the facts from its key sets; the tool reads factKeys()
// and the limits of the keys it changes before it prepares anything.
#pragma once

#include <veracomms/veracomms.h>

#include <optional>
#include <string>
#include <vector>

struct PrinterFacts {
    std::string model; // "id-model-name"; empty: unknown
    std::string serial; // "id-printer-serial"; empty: unknown
    std::string softwareVersion; // "id-version-system"; empty: unknown
    std::optional<bool> prints600Dpi; // "id-capability-600dpi"
    std::optional<bool> encodesMagnetic; // "id-capability-mag"
    std::optional<int> glintmarkSlots; // "operation-watermark-slots"
    Kestrum::KeyLimitStore limits; // only keys whose limits were read
};

// The settings the facts are read from.
const std::vector<std::string>& factKeys();

// The facts in `settings` (any map holding some of factKeys(); a missing or
// empty value stays unknown) and `limits`.
PrinterFacts printerFactsFrom(const Kestrum::KeyValStore& settings, const Kestrum::KeyLimitStore& limits = {});
