/*
 * Replaces a reply with the answer to a different request, or puts into it an error raised at that
 * moment in the shared model.
 */
#include "reply_faults.h"

namespace printersim {

namespace {

// Code 2 of the printer description; the record it makes when the
// description has no such code.
constexpr int SuddenErrorCode = 2;
const ErrorDefinition SuddenError { "Card jam",
    "A card is stuck in the transport. Open the lid, remove the card, then retry or cancel.", true, true };

} // namespace

void answerAnotherCommand(Dispatcher& dispatcher, const std::string& command, Kestrum::Command& reply)
{
    Kestrum::Command other;
    other.document.load_string(
        command == "get" ? "<prn><set/></prn>" : "<prn><get><param id=\"id-model-name\"/></get></prn>");
    // Drops what the reply already holds before the dispatcher writes the other answer.
    reply.document.reset();
    reply.payload.clear();
    dispatcher.handle(other, reply);
}

void raiseSuddenError(SharedModel& shared, Kestrum::Command& reply)
{
    // Copied out under the lock, so the reply is filled without holding it.
    std::string record;
    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        PrinterModel& model = shared.model;
        const auto known = model.errorDefinitions.find(SuddenErrorCode);
        record = PrinterModel::makeErrorRecord(
            SuddenErrorCode, known != model.errorDefinitions.end() ? known->second : SuddenError);
        model.errorRecord = record;
    }
    shared.changed.notify_all();
    // An existing error element is overwritten rather than joined by a second one.
    pugi::xml_node error = reply.root().child("error");
    if (!error)
        error = reply.root().append_child("error");
    error.text().set(record.c_str());
}

} // namespace printersim
