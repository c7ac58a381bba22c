// The printers a fleet command works on, from a range ("192.168.1.0/24",
// "192.168.1.20-60", one address) or a file: a list of addresses and ranges,
// one a line ('#' starts a comment), or the JSON that "scan --json" and
// "inventory --json" write, of which the printers that answered are taken.
#pragma once

#include <string>
#include <vector>

// In the order given, each address once; throws UsageError naming the range
// or file and what is wrong with it.
std::vector<std::string> fleetAddresses(const std::string& rangeOrFile);
