// Every request the simulator received, oldest first, for tests to inspect.
#pragma once

#include "simulator.h"

#include <mutex>
#include <vector>

namespace printersim {

class Journal {
public:
    void add(Request request);
    std::vector<Request> entries() const;
    void clear();

private:
    mutable std::mutex mutex;
    std::vector<Request> requests;
};

} // namespace printersim
