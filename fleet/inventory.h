// The fleet's table: one row per address, the same for the tool's --csv and
// --json and for the window's saved table. A printer that did not answer is a
// row with the reason in place of its values.
#pragma once

#include "printer_probe.h"

#include <QByteArray>
#include <QJsonObject>

#include <string>
#include <vector>

// The settings an inventory row is made of.
const std::vector<std::string>& inventoryKeys();

// "address,model,serial,version,cards,printhead-cards,cards-since-cleaning,
// cleaning-overdue,error,reason" and one line per result, quoted where a
// field needs it.
QByteArray inventoryCsv(const std::vector<ProbeResult>& results);
// { "schema": 1, "printers": [ { "address": ..., "answered": true, ... } ] },
// counters as numbers and the overdue flag as a boolean.
QJsonObject inventoryJson(const std::vector<ProbeResult>& results);
