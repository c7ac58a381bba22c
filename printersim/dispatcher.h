// Turns one request into one reply: finds the handler for the command element
// and runs it with the printer model locked.
#pragma once

#include "envelope.h"
#include "handler.h"
#include "printer_model.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace printersim {

// The model with the one mutex that guards it.
struct SharedModel {
    std::mutex mutex;
    std::condition_variable changed; // notified after every command
    std::atomic<bool> stopping { false };
    PrinterModel model;
};

class Dispatcher {
public:
    Dispatcher(SharedModel& shared, HandlerTable table);

    // Fills reply from request. False when the command gets no reply.
    bool handle(Kestrum::Command& request, Kestrum::Command& reply);

private:
    SharedModel& shared;
    HandlerTable table;
};

// The command element of a request: the first element child of prn other
// than binary-size and time; empty when there is none.
pugi::xml_node commandElement(const pugi::xml_document& request);

} // namespace printersim
