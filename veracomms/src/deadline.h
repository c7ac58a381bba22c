// A point in time by which a whole operation must be done, as opposed to a
// timeout that each system call would get afresh.
#pragma once

#include <chrono>
#include <cstdint>

namespace Kestrum {

using Deadline = std::chrono::steady_clock::time_point;

inline Deadline deadlineAfter(std::uint64_t milliseconds)
{
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
}

} // namespace Kestrum
