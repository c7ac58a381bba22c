/*
 * Keeps the received requests in a list behind one mutex and numbers each as it is added. The
 * fault list is not stored: it is worked out from the requests on each call, so clearing them
 * empties it too.
 */
#include "journal.h"

#include "dispatcher.h"

#include <pugixml.hpp>

#include <utility>

namespace printersim {

std::uint64_t Journal::add(Request request)
{
    std::lock_guard<std::mutex> lock(mutex);
    request.number = ++received;
    requests.push_back(std::move(request));
    return received;
}

std::vector<Request> Journal::entries() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return requests;
}

std::vector<FiredFault> Journal::faults() const
{
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<FiredFault> fired;
    for (const Request& request : requests)
        if (request.fault != Fault::None)
            fired.push_back({ request.number, commandName(request.text), request.fault });
    return fired;
}

void Journal::clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    // The counter stays: after three requests and a clear, the next one is number 4.
    requests.clear();
}

std::string commandName(const std::string& requestText)
{
    pugi::xml_document document;
    if (!document.load_buffer(requestText.data(), requestText.size()))
        return {};
    const pugi::xml_node command = commandElement(document);
    return command ? command.name() : "";
}

} // namespace printersim
