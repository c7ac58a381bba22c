/*
 * Guards the request list with one mutex; entries hands out a copy, so callers read it without
 * holding the lock.
 */
#include "journal.h"

#include <utility>

namespace printersim {

void Journal::add(Request request)
{
    std::lock_guard<std::mutex> lock(mutex);
    requests.push_back(std::move(request));
}

std::vector<Request> Journal::entries() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return requests;
}

void Journal::clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    requests.clear();
}

} // namespace printersim
