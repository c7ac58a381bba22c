// The settings a backup holds: every setting the program's pages use (their
// key sets), and which of them a restore writes back.
#pragma once

#include <string>
#include <vector>

// Every key of the pages' key sets, in key order, each once.
std::vector<std::string> pageSettingKeys();

// True for the settings the pages let the user change. The rest are
// reported by the printer (identity, counters, sensors, network state) and
// the WiFi join order, which carries credentials and is never restored.
bool isRestorable(const std::string& key);
