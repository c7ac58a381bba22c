// The addresses a fleet command may try, from the range the user names: one
// IPv4 address, a block "a.b.c.d/nn" (at most /22, 1024 addresses) or a span
// "a.b.c.d-e.f.g.h" (or "a.b.c.d-h" within the last part), in address order.
// Only these are ever tried; a larger range is refused rather than cut short,
// so the user never believes a part was searched that was not.
#pragma once

#include "prepared.h"

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

constexpr int WidestPrefix = 22;
constexpr std::size_t MostAddresses = std::size_t(1) << (32 - WidestPrefix);

// A block leaves out its network and broadcast addresses (except /31 and /32,
// which have none), as no printer can hold them.
Prepared<std::vector<std::string>> parseAddressRange(const QString& text);

// The range to propose for a search from a network interface's own IPv4
// address and prefix length: its own network ("192.168.1.0/24"), or the /24
// around the address when the network is wider than a search may be.
QString proposedRange(std::uint32_t address, int prefix);
