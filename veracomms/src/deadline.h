// A point in time by which a whole operation must be done, as opposed to a
// timeout that each system call would get afresh.
#pragma once

#include <chrono>
#include <cstdint>
#include <limits>

namespace Kestrum {

using Deadline = std::chrono::steady_clock::time_point;

inline Deadline deadlineAfter(std::uint64_t milliseconds)
{
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
}

// Milliseconds left until the deadline, rounded up, 0 once it has passed.
inline int millisecondsLeft(Deadline deadline)
{
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero())
        return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(ms);
}

} // namespace Kestrum
