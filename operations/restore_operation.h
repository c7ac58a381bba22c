// Writing a settings backup back onto a printer. A backup belongs to the
// printer it was taken from: put onto another one it copies that printer's
// adjustments, and its network identity would give two printers one address.
// So a backup of another model or serial is refused unless the user says it
// is meant for this printer, and the network identity is restored only on
// request.
//
// Network identity: the static addresses of both interfaces (address,
// subnet, gateway, name servers) and the two DHCP switches, because a switch
// decides which of those addresses the printer answers on. The WiFi switch
// stays with the other settings: it changes no address.
#pragma once

#include "prepared.h"
#include "printer_facts.h"

#include <veracomms/veracomms.h>

#include <string>
#include <vector>

struct BackupContents {
    std::string model; // of the printer the backup was taken from; empty: unknown
    std::string serial;
    Kestrum::KeyValStore settings; // only the settings a restore may write
};

struct RestoreOptions {
    bool otherPrinter = false; // the user means the backup for this printer anyway
    bool network = false; // restore the network identity too
};

struct RestoreChange {
    std::string key;
    std::string current; // as the printer reports it now
    std::string restored; // as the backup holds it
};

struct RestoreRequest {
    Kestrum::KeyValStore settings; // what to write
    std::vector<std::string> networkLeftOut; // identity keys not restored (see RestoreOptions::network)
    std::vector<RestoreChange> changes; // keys of `settings` whose value differs from `current`
};

bool isNetworkIdentityKey(const std::string& key);

// `current`: the printer's present values of the backup's keys (for the list
// of changes; a key missing from it counts as a change).
Prepared<RestoreRequest> prepareRestore(const BackupContents& backup, const Kestrum::KeyValStore& current,
    const PrinterFacts& facts, const RestoreOptions& options);
