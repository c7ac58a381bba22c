// Bookkeeping of the key-set requests the worker still holds.
//
// A key set sent with a request belongs to the worker until that request's
// completion arrives, and the window dispatches settings completions by the
// page visible when they arrive, not by the request that caused them. The
// ledger records every key-set request per completion signal; since the
// worker answers in emission order, the oldest entry of a completion's queue
// is the request it answers. It tells whether a key set is still out before
// anyone reads one, and which request (page read, connect, heartbeat) a
// completion belongs to.
#pragma once

#include <deque>
#include <map>

class RequestLedger {
public:
    enum class Completion { ReadSettings, WriteSettings, ReadLimits, ReadErrors, CalibrateDyeCtrl, Wifi };
    enum class Purpose { Page, Connect, Heartbeat };

    struct Entry {
        const void* keySet = nullptr;
        Purpose purpose = Purpose::Page;
    };

    void issued(Completion completion, const void* keySet, Purpose purpose = Purpose::Page);
    // Removes and returns the request this completion answers; an empty entry
    // when none was recorded (a completion nobody asked for).
    Entry completed(Completion completion);

    bool carries(const void* keySet) const;
    bool heartbeatOutstanding() const { return heartbeats > 0; }
    int outstanding() const { return total; }

private:
    std::map<Completion, std::deque<Entry>> queues;
    std::map<const void*, int> perKeySet;
    int heartbeats = 0;
    int total = 0;
};
