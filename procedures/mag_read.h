// Reading the magnetic stripe of the card in the printer: the raw bits of
// each track, as the encoder read them. Decoding them is the track codec's.
#pragma once

#include "procedure_result.h"

#include <veracomms/veracomms.h>

struct MagReadResult : ProcedureResult {
    Kestrum::MagData data;
};

// jis2: read in the JIS-2 direction (one track) rather than ISO.
MagReadResult readMagStripe(Kestrum::Printer& printer, bool jis2);
