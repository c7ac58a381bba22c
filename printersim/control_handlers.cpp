// The commands that make the printer act: error-clear, force-error,
// power-down, save, load, test-print, card-move, wait-for-printer and
// calibrate-dye-ctrl.
#include "handler.h"

#include <array>
#include <chrono>
#include <string>

namespace printersim {

namespace {

using std::chrono::milliseconds;

// How long the printer is busy after an action (wait-for-printer waits it out).
constexpr milliseconds TestPrintDuration { 3000 };
// Shared by both restart actions of power-down.
constexpr milliseconds RestartDuration { 2000 };
constexpr milliseconds CardMoveDuration { 400 };
constexpr milliseconds CalibrationDuration { 1500 };

// A missing element reads as an empty string, so handlers that check their argument refuse it like
// any unknown value.
std::string childText(pugi::xml_node request, const char* name)
{
    return request.child(name).text().get();
}

// Fields are separated by tabs and counted from 0; an index past the last one gives an empty
// string. For "a\tb\tc" and index 1, start moves to 2 and the next tab is at 3, so the result is
// "b".
std::string recordField(const std::string& record, int index)
{
    std::size_t start = 0;
    for (int i = 0; i < index; ++i) {
        start = record.find('\t', start);
        if (start == std::string::npos)
            return {};
        ++start;
    }
    // For the last field find returns npos; the length is then huge and substr cuts it at the end
    // of the record.
    return record.substr(start, record.find('\t', start) - start);
}

// An unknown action is refused whether or not an error stands. A known one clears the record only
// if the matching field is filled, and does nothing when there is no error.
bool handleErrorClear(PrinterModel& model, pugi::xml_node request, const std::vector<std::uint8_t>&,
    pugi::xml_node replyPrn, std::vector<std::uint8_t>&)
{
    const std::string action = childText(request, "action");
    // Index of the record field that must not be empty for the action: 3 for retry, 4 for cancel.
    // It has to match the layout that makeErrorRecord writes.
    int field = 0;
    if (action == "retry-current-print-job")
        field = 3;
    else if (action == "cancel-current-print-job")
        field = 4;
    else {
        refuseCommand(replyPrn, RefusalCode::InvalidArgument, "Invalid action",
            "error-clear does not know the action \"" + action + "\".");
        return true;
    }
    // An action the record does not allow leaves it standing; the reply shows it.
    if (!model.errorRecord.empty() && !recordField(model.errorRecord, field).empty())
        model.errorRecord.clear();
    return true;
}

// Puts an error on the printer as if it had occurred, replacing one that already stands. A
// malformed code is refused and leaves the current record alone.
bool handleForceError(PrinterModel& model, pugi::xml_node request, const std::vector<std::uint8_t>&,
    pugi::xml_node replyPrn, std::vector<std::uint8_t>&)
{
    const std::string text = childText(request, "code");
    std::size_t used = 0;
    int code = 0;
    // stoi throws when there are no digits or the number does not fit an int; resetting used to 0
    // lets the one check below refuse both cases.
    try {
        code = std::stoi(text, &used, 10);
    } catch (...) {
        used = 0;
    }
    // The whole text must be consumed: "12x" gives used 2 against a size of 3 and is refused. The
    // test for 0 is needed for empty text, where both numbers would be equal.
    if (used == 0 || used != text.size()) {
        refuseCommand(replyPrn, RefusalCode::InvalidArgument, "Invalid error code",
            "force-error needs a decimal error code, not \"" + text + "\".");
        return true;
    }
    const auto known = model.errorDefinitions.find(code);
    // A code without a definition still raises an error, with a general message that quotes the
    // code as it was sent.
    const ErrorDefinition definition = known != model.errorDefinitions.end()
        ? known->second
        : ErrorDefinition { "Forced error",
              "Error " + text + " was forced for testing. Retry or cancel to clear it.", true, true };
    model.errorRecord = PrinterModel::makeErrorRecord(code, definition);
    return true;
}

bool handlePowerDown(PrinterModel& model, pugi::xml_node request, const std::vector<std::uint8_t>&,
    pugi::xml_node replyPrn, std::vector<std::uint8_t>&)
{
    const std::string action = childText(request, "action");
    if (action != "shut-down" && action != "reboot" && action != "fast-restart" && action != "standby") {
        refuseCommand(replyPrn, RefusalCode::InvalidArgument, "Invalid action",
            "power-down does not know the action \"" + action + "\".");
        return true;
    }
    // All four accepted actions are recorded, but shut-down and standby change nothing else in the
    // model.
    model.lastPowerDownAction = action;
    if (action == "reboot" || action == "fast-restart") {
        // A restart forgets the error and parks the mechanism.
        model.errorRecord.clear();
        model.cardPosition = Position::Source;
        model.makeBusyFor(RestartDuration);
    }
    return true;
}

// Copies the live values into the default store. The store's own keys decide what is saved: a
// setting that has no entry there is not added.
bool handleSave(PrinterModel& model, pugi::xml_node, const std::vector<std::uint8_t>&, pugi::xml_node,
    std::vector<std::uint8_t>&)
{
    auto& stored = model.stores["default"];
    for (auto& entry : stored)
        entry.second = model.value(entry.first);
    return true;
}

// Copies a store's values back into the live settings, the reverse of save. Settings the store
// does not hold keep their current value. Since save writes only to "default", loading "shipped"
// still brings back its values after a save.
bool handleLoad(PrinterModel& model, pugi::xml_node request, const std::vector<std::uint8_t>&,
    pugi::xml_node replyPrn, std::vector<std::uint8_t>&)
{
    const std::string store = childText(request, "store");
    // Names other than these two count as not found even if the map has such a store, so one
    // refusal covers both cases.
    const auto found
        = store == "shipped" || store == "default" ? model.stores.find(store) : model.stores.end();
    if (found == model.stores.end()) {
        refuseCommand(replyPrn, RefusalCode::InvalidArgument, "Invalid store",
            "load does not know the store \"" + store + "\".");
        return true;
    }
    for (const auto& entry : found->second)
        model.assign(entry.first, entry.second);
    return true;
}

// The test card's name is checked before the error state, so a wrong name is refused even while
// the printer is in error.
bool handleTestPrint(PrinterModel& model, pugi::xml_node request, const std::vector<std::uint8_t>&,
    pugi::xml_node replyPrn, std::vector<std::uint8_t>&)
{
    const std::string test = childText(request, "test-id");
    if (test != "setup" && test != "skew-test") {
        refuseCommand(replyPrn, RefusalCode::InvalidArgument, "Invalid test card",
            "test-print does not know the test card \"" + test + "\".");
        return true;
    }
    // A printer in error prints nothing; the reply carries the error.
    if (!model.errorRecord.empty())
        return true;
    // A test card counts twice, in its own counter and among the printed cards.
    ++model.testCardsPrinted;
    model.countPrintedCard();
    model.cardPosition = Position::Ejected;
    model.makeBusyFor(TestPrintDuration);
    return true;
}

// Each branch only chooses the next position; it is applied at the end. A refused move therefore
// returns early and leaves both the card's position and the busy time untouched.
bool handleCardMove(PrinterModel& model, pugi::xml_node request, const std::vector<std::uint8_t>&,
    pugi::xml_node replyPrn, std::vector<std::uint8_t>&)
{
    const std::string action = childText(request, "action");
    // Only these two positions mean that a card is inside; at Source and Ejected there is none to
    // eject.
    const bool hasCard
        = model.cardPosition == Position::Standby || model.cardPosition == Position::EncoderModule;
    std::string next;
    if (action == "initialise") {
        next = Position::Source;
    } else if (action == "to-standby") {
        next = Position::Standby;
    } else if (action == "to-contact" || action == "to-contactless") {
        // Settings are held as text, so the capability is compared with the word "true".
        if (model.value("id-capability-chip") != "true") {
            refuseCommand(replyPrn, RefusalCode::Unsupported, "Unsupported operation",
                "This printer has no chip encoder.");
            return true;
        }
        next = Position::EncoderModule;
    } else if (action == "flip") {
        // Flipping needs a card in the transport: one is fed from the hopper.
        next = hasCard ? model.cardPosition : std::string(Position::Standby);
    } else if (action == "eject") {
        if (!hasCard) {
            refuseCommand(
                replyPrn, RefusalCode::NoCard, "No card", "There is no card in the printer to eject.");
            // Unlike the other refusals, this one also reports the unchanged position.
            replyPrn.append_child("card-move-response")
                .append_child("position")
                .text()
                .set(model.cardPosition.c_str());
            return true;
        }
        next = Position::Ejected;
    } else {
        refuseCommand(replyPrn, RefusalCode::InvalidArgument, "Invalid action",
            "card-move does not know the action \"" + action + "\".");
        return true;
    }
    model.cardPosition = next;
    model.makeBusyFor(CardMoveDuration);
    replyPrn.append_child("card-move-response")
        .append_child("position")
        .text()
        .set(model.cardPosition.c_str());
    return true;
}

bool handleWaitForPrinter(PrinterModel& model, pugi::xml_node, const std::vector<std::uint8_t>&,
    pugi::xml_node, std::vector<std::uint8_t>&)
{
    // The outcome of the wait is not looked at, so the handler finishes the same way however the
    // wait ended.
    model.waitUntil([&model] { return !model.busy(); }, model.waitForPrinterLimit);
    return true;
}

// Each calibration settles on slightly different values, as a real sensor would.
bool handleCalibrateDyeCtrl(PrinterModel& model, pugi::xml_node, const std::vector<std::uint8_t>&,
    pugi::xml_node replyPrn, std::vector<std::uint8_t>&)
{
    // Keys and centres are parallel: index i must mean the same setting in both, and index 3 is
    // the current with its wider spread.
    static const std::array<const char*, 4> keys
        = { "print-duty-cycle-red", "print-duty-cycle-green", "print-duty-cycle-blue", "print-dye-current" };
    static const std::array<int, 4> centres = { 54, 60, 48, 300 };
    static const std::array<int, 7> offsets = { 3, -2, 5, 0, -4, 1, 2 };
    // The counter selects where in the offsets this round starts, so results are repeatable and
    // recur after seven calibrations.
    const int round = model.calibrations++;
    pugi::xml_node response = replyPrn.append_child("calibrate-dye-ctrl-response");
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const int spread = i == 3 ? 4 : 1;
        // Round 0 gives 57, 58, 53 and 300; round 1 gives 52, 65, 48 and 284, the last being 300 +
        // 4 * -4.
        const int value
            = centres[i] + spread * offsets[(static_cast<std::size_t>(round) + i) % offsets.size()];
        model.assign(keys[i], std::to_string(value));
        pugi::xml_node param = response.append_child("param");
        param.append_attribute("id") = keys[i];
        // Read back from the model, so the reply shows the value as stored.
        param.text().set(model.value(keys[i]).c_str());
    }
    model.makeBusyFor(CalibrationDuration);
    return true;
}

} // namespace

// The handlers are local to this file and can be reached from outside only through this table, so
// a new one must be entered here.
void addControlHandlers(HandlerTable& table)
{
    table["error-clear"] = handleErrorClear;
    table["force-error"] = handleForceError;
    table["power-down"] = handlePowerDown;
    table["save"] = handleSave;
    table["load"] = handleLoad;
    table["test-print"] = handleTestPrint;
    table["card-move"] = handleCardMove;
    table["wait-for-printer"] = handleWaitForPrinter;
    table["calibrate-dye-ctrl"] = handleCalibrateDyeCtrl;
}

} // namespace printersim
