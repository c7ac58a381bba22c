// The printers a fleet command works on, from a range ("192.168.1.0/24",
// "192.168.1.20-60", one address) or a file: a list of addresses and ranges,
// one a line ('#' starts a comment), or the JSON that "scan --json" and
// "inventory --json" write, of which the printers that answered are taken.
#pragma once

#include <string>
#include <vector>

struct FleetTarget {
    std::string address;
    // Came out of a range of several addresses: an address where nothing
    // listens is then no printer, not a printer that failed.
    bool fromRange = false;
};

// In the order given, each address once, at most as many as one range may
// hold (MostAddresses) in all; throws UsageError naming the range or file
// and what is wrong with it.
std::vector<FleetTarget> fleetTargets(const std::string& rangeOrFile);
// The addresses alone.
std::vector<std::string> fleetAddresses(const std::string& rangeOrFile);
