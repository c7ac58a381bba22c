// Commands that make the printer act: error handling, power, stored setting
// sets, test cards, card motion, waiting and dye calibration.
#include "command_course.h"

#include <string>

namespace Kestrum {

namespace {

constexpr unsigned ClearErrorReadTimeoutMs = 12000;
// The card may have to travel the whole engine before the printer answers.
constexpr unsigned MoveCardReadTimeoutMs = 40000;
// A busy printer may hold both the request and its answer this long.
constexpr unsigned WaitForPrinterTimeoutMs = 100000;
constexpr unsigned CalibrateReadTimeoutMs = 12000;

// A command whose one element holds one child with a protocol text. An empty
// text (a value outside its enumeration) sends nothing.
bool actionCommand(Printer::State* state, const char* element, const char* child, const std::string& text,
    unsigned readTimeoutMs, std::string& error)
{
    if (!state || text.empty())
        return false;
    Command command;
    appendTextChild(command.root().append_child(element), child, text);
    command.readTimeoutMs = readTimeoutMs;
    return exchangeForError(*state, command, error);
}

bool emptyElementCommand(Printer::State* state, const char* element, std::string& error)
{
    if (!state)
        return false;
    Command command;
    command.root().append_child(element);
    return exchangeForError(*state, command, error);
}

} // namespace

bool Printer::clearError(ClearErrorAction action, std::string& error)
{
    return actionCommand(
        state.get(), "error-clear", "action", toText(action), ClearErrorReadTimeoutMs, error);
}

bool Printer::forceError(ErrorType code, std::string& error)
{
    // Any integer is a valid code: the printer defines them, not this table.
    return actionCommand(state.get(), "force-error", "code", std::to_string(static_cast<int>(code)),
        DefaultReadTimeoutMs, error);
}

bool Printer::powerDown(PowerDownAction action, std::string& error)
{
    return actionCommand(state.get(), "power-down", "action", toText(action), DefaultReadTimeoutMs, error);
}

bool Printer::save(std::string& error)
{
    return emptyElementCommand(state.get(), "save", error);
}

bool Printer::load(Store store, std::string& error)
{
    return actionCommand(state.get(), "load", "store", toText(store), DefaultReadTimeoutMs, error);
}

bool Printer::testPrint(TestId test, std::string& error)
{
    return actionCommand(state.get(), "test-print", "test-id", toText(test), DefaultReadTimeoutMs, error);
}

bool Printer::moveCard(MoveCardAction action, CardPosition& position, std::string& error)
{
    const std::string text = toText(action);
    if (!state || text.empty())
        return false;
    Command command;
    appendTextChild(command.root().append_child("card-move"), "action", text);
    command.readTimeoutMs = MoveCardReadTimeoutMs;
    if (!state->transact(command, error))
        return false;
    // Written even when the printer also reports an error: the card is wherever it says.
    position = cardPositionFromText(
        command.document.child("prn").child("card-move-response").child("position").text().get());
    error = replyError(command);
    return true;
}

bool Printer::waitForPrinter(std::string& error)
{
    if (!state)
        return false;
    Command command;
    command.root().append_child("wait-for-printer");
    command.readTimeoutMs = WaitForPrinterTimeoutMs;
    command.writeTimeoutMs = WaitForPrinterTimeoutMs;
    return exchangeForError(*state, command, error);
}

bool Printer::calibrateDyeCtrl(KeyValStore& results, std::string& error)
{
    if (!state)
        return false;
    Command command;
    command.root().append_child("calibrate-dye-ctrl");
    command.readTimeoutMs = CalibrateReadTimeoutMs;
    if (!state->transact(command, error))
        return false;
    // Merged into what the caller holds: entries the printer does not name stay.
    for (pugi::xml_node child :
        command.document.child("prn").child("calibrate-dye-ctrl-response").children()) {
        if (child.type() != pugi::node_element)
            continue;
        const pugi::xml_attribute id = child.attribute("id");
        if (id)
            results[id.value()] = child.text().get();
    }
    error = replyError(command);
    return true;
}

} // namespace Kestrum
