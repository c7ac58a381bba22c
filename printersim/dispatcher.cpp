/*
 * Runs one command at a time against the shared printer model. handle picks the command element,
 * locks the model, looks the name up in the handler table and lets the handler fill the reply, or
 * refuses an unknown command. Threads waiting on shared.changed are woken once the lock is
 * released.
 */
#include "dispatcher.h"

#include "wifi.h"

#include <cstring>
#include <utility>

namespace printersim {

Dispatcher::Dispatcher(SharedModel& shared, HandlerTable table)
    : shared(shared)
    , table(std::move(table))
{
}

pugi::xml_node commandElement(const pugi::xml_document& request)
{
    for (pugi::xml_node child : request.child("prn").children()) {
        if (child.type() != pugi::node_element)
            continue;
        if (std::strcmp(child.name(), "binary-size") != 0 && std::strcmp(child.name(), "time") != 0)
            return child;
    }
    return {};
}

bool Dispatcher::handle(Kestrum::Command& request, Kestrum::Command& reply)
{
    pugi::xml_node replyPrn = reply.root();
    const pugi::xml_node command = commandElement(request.document);

    std::unique_lock<std::mutex> lock(shared.mutex);
    PrinterModel& model = shared.model;
    // The handler borrows this lock through the model. The pointer is cleared before unlocking,
    // because the lock is a local variable.
    model.heldLock = &lock;
    model.changed = &shared.changed;
    model.stopping = &shared.stopping;
    advanceWifi(model);
    model.finishPrintedCards();
    model.commandsReceived.push_back(command ? command.name() : "");

    bool answer = true;
    const auto handler = command ? table.find(command.name()) : table.end();
    if (handler == table.end()) {
        const std::string name = command ? command.name() : "";
        refuseCommand(replyPrn, RefusalCode::UnknownCommand, "Unknown command",
            "The printer does not know the command \"" + name + "\".");
    } else {
        answer = handler->second(model, command, request.payload, replyPrn, reply.payload);
    }
    // An error element already in the reply is kept. Otherwise the model is brought up to date
    // again, since the handler may have changed it, before its error record is added.
    if (answer && !replyPrn.child("error")) {
        advanceWifi(model);
        model.finishPrintedCards();
        replyPrn.append_child("error").text().set(model.errorRecord.c_str());
    }

    model.heldLock = nullptr;
    lock.unlock();
    shared.changed.notify_all();
    return answer;
}

} // namespace printersim
