/*
 * Builds the name-to-handler table by letting each family add its entries, and gives handlers a
 * way to refuse one command without touching the printer's stored error record.
 */
#include "handler.h"

namespace printersim {

HandlerTable makeHandlerTable()
{
    HandlerTable table;
    addSettingsHandlers(table);
    addControlHandlers(table);
    addPrintJobHandlers(table);
    addTransferHandlers(table);
    return table;
}

void refuseCommand(pugi::xml_node replyPrn, int code, const std::string& brief, const std::string& detail)
{
    ErrorDefinition definition { brief, detail, false, false };
    replyPrn.append_child("error").text().set(PrinterModel::makeErrorRecord(code, definition).c_str());
}

} // namespace printersim
