// A few threads running the same work loop, joined before returning. A search
// starts up to 64 of them each time; with the default 8 MiB stacks the system
// maps and unmaps every stack afresh, which costs more than the connections
// themselves, while small stacks are kept and reused from one search to the next.
#pragma once

#include <cstddef>
#include <functional>

// What the probes and transfers need, with a wide margin: frames live on the heap.
constexpr std::size_t WorkerStackBytes = 512 * 1024;

// Runs `work` on `count` threads at once and waits for all of them.
void runOnThreads(std::size_t count, const std::function<void()>& work);
