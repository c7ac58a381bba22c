// Every request the simulator received, oldest first, for tests to inspect.
#pragma once

#include "simulator.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace printersim {

class Journal {
public:
    // Numbers the request (Request::number) and keeps it; returns its number.
    std::uint64_t add(Request request);
    std::vector<Request> entries() const;
    // The requests a fault hit, oldest first.
    std::vector<FiredFault> faults() const;
    // Forgets the requests but not how many there were.
    void clear();

private:
    mutable std::mutex mutex;
    std::vector<Request> requests;
    std::uint64_t received = 0;
};

// The command element's name in a request's text ("get" for
// <prn><get>...</get></prn>); empty when the text names none.
std::string commandName(const std::string& requestText);

} // namespace printersim
