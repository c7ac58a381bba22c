// The command handlers' contract. The dispatcher finds the request's command
// element (the first child of `prn` other than binary-size and time), looks
// its name up in the HandlerTable and calls the handler with the model's
// mutex held.
#pragma once

#include "printer_model.h"

#include <pugixml.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace printersim {

// request: the command element itself (e.g. <get>); its parent is the
// request's prn. payload: the request payload. replyPrn: the reply's prn,
// into which the handler appends its response elements; replyPayload: the
// reply payload. The dispatcher adds <error> with the current error record
// afterwards unless the handler appended an <error> of its own (a refusal
// that concerns this command only).
// Returns false when the command gets no reply at all (the card print job).
using Handler = std::function<bool(PrinterModel& model, pugi::xml_node request,
    const std::vector<std::uint8_t>& payload, pugi::xml_node replyPrn,
    std::vector<std::uint8_t>& replyPayload)>;

using HandlerTable = std::map<std::string, Handler>;

// Each command family registers its handlers here, one file per family.
void addSettingsHandlers(HandlerTable& table);
void addControlHandlers(HandlerTable& table);
void addPrintJobHandlers(HandlerTable& table);
void addTransferHandlers(HandlerTable& table);

// Every family's handlers.
HandlerTable makeHandlerTable();

// A refusal of this command alone: appends <error> with a record of the code
// and texts, neither retry nor cancel (the printer's stored record is unchanged).
void refuseCommand(pugi::xml_node replyPrn, int code, const std::string& brief, const std::string& detail);

// Codes of the command refusals.
namespace RefusalCode {
constexpr int UnknownCommand = 1001;
constexpr int InvalidArgument = 1002;
constexpr int InvalidSetting = 1003;
constexpr int Unsupported = 1004;
constexpr int NoCard = 1005;
constexpr int PrinterError = 1006;
constexpr int NotRecorded = 1007; // a replay's request that departs from its recording
} // namespace RefusalCode

} // namespace printersim
