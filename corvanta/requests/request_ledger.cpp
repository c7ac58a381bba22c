/*
 * Keeps a first-in, first-out queue per completion kind, with running counts beside it so that
 * queries need not search the queues.
 */
#include "request_ledger.h"

void RequestLedger::issued(Completion completion, const void* keySet, Purpose purpose)
{
    queues[completion].push_back(Entry { keySet, purpose });
    ++perKeySet[keySet];
    if (purpose == Purpose::Heartbeat)
        ++heartbeats;
    ++total;
}

RequestLedger::Entry RequestLedger::completed(Completion completion)
{
    auto& queue = queues[completion];
    if (queue.empty())
        return Entry {};
    const Entry entry = queue.front();
    queue.pop_front();
    // A set sent twice counts 2 and is erased only at 0, because carries() tests for presence.
    auto count = perKeySet.find(entry.keySet);
    if (count != perKeySet.end() && --count->second == 0)
        perKeySet.erase(count);
    if (entry.purpose == Purpose::Heartbeat)
        --heartbeats;
    --total;
    return entry;
}

bool RequestLedger::carries(const void* keySet) const
{
    return perKeySet.count(keySet) != 0;
}
