// Joining and leaving a WiFi network. Both write the network choice and then
// poll the printer's settings until it reports the expected state or a time
// limit passes; each exchange opens the printer anew, because the network
// change may drop the connection it was made on. They block their thread
// meanwhile.
#pragma once

#include "procedure_result.h"
#include "procedure_sink.h"

#include <veracomms/veracomms.h>

#include <functional>
#include <memory>

struct WifiTiming {
    int waitLimitMs = 20000; // each wait for the network to drop or come up
    unsigned long pollPauseMs = 500;
};

struct WifiResult : ProcedureResult {
    // The final read: the caller's keys (always "wifi-network") as the
    // printer reports them after the procedure.
    Kestrum::KeyValStore settings;
};

using WifiOpener = std::function<std::unique_ptr<Kestrum::Printer>()>;

// `order`: the "wifi-network" value that joins (the prepared join order).
// `keys`: what the final read refreshes.
WifiResult joinWifi(const WifiOpener& open, const std::string& order, const Kestrum::KeyValStore& keys,
    const WifiTiming& timing, ProcedureSink& sink);
WifiResult leaveWifi(const WifiOpener& open, const std::string& order, const Kestrum::KeyValStore& keys,
    const WifiTiming& timing, ProcedureSink& sink);
