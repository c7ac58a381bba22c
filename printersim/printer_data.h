// Loads a printer description (the settings with their limits, the stored
// setting sets, the WiFi networks in range and the error texts) into a model.
//
// Format, one root element <printer> holding:
//   <setting key="k" value="v" [min=".." max=".."] [max-length=".."]
//            [read-only="true"] [flag="true"] [shipped=".."] [default=".."]
//            [stored="false"]/>
//   <wifi-network ssid=".." password=".." [hidden="true"] [joined="true"]/>
//   <error code="n" brief=".." detail=".." retry="true|false" cancel="true|false"/>
// shipped and default give a writable setting's value in the two stored sets
// that load restores; each defaults to value. stored="false" keeps a setting
// out of both sets (orders such as "wifi-network" are not settings to restore).
#pragma once

#include "printer_model.h"

#include <cstddef>
#include <string>

namespace printersim {

bool loadPrinterData(const char* data, std::size_t size, PrinterModel& model, std::string* error);
bool loadPrinterDataFile(const std::string& path, PrinterModel& model, std::string* error);
// The description built into the simulator.
bool loadBuiltInPrinterData(PrinterModel& model, std::string* error);

} // namespace printersim
