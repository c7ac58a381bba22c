// Reading and writing settings for the commands, and comparing what the
// printer kept with what was written.
#pragma once

#include "settings_backup.h"

#include <veracomms/veracomms.h>

#include <QJsonArray>
#include <QJsonObject>

#include <string>
#include <vector>

class CommandContext;

// Reads the keys in one exchange; the printer's error text goes to `error`.
// Throws ExchangeFailure when the exchange fails.
Kestrum::KeyValStore readSettings(
    CommandContext& context, const std::vector<std::string>& keys, std::string& error);

// Writes the settings in one exchange (writeAndCompareSettings); the result
// holds the printer's answer and the keys it did not take. Throws
// ExchangeFailure when the exchange fails.
WriteResult writeSettings(CommandContext& context, const Kestrum::KeyValStore& settings);

// "the printer kept KEY="X" (asked for "Y")" on stderr, secrets masked.
void reportNotTaken(const std::vector<NotTaken>& notTaken);
// The same list for --json: [{"key", "wanted", "kept"}], secrets masked.
QJsonArray notTakenJson(const std::vector<NotTaken>& notTaken);

// Setting keys as a JSON list of texts.
QJsonArray keysJson(const std::vector<std::string>& keys);
// Values with their types (jsonValue), secrets masked: the results of --json.
QJsonObject settingsJson(const Kestrum::KeyValStore& settings);
// KEY=VALUE lines, secrets masked; with --json, the printer's stored error
// (if any) rides along as "printer-error".
void printSettings(
    CommandContext& context, const Kestrum::KeyValStore& settings, const std::string& storedError = {});
