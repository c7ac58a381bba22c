// Paces the reports of one payload transfer to a caller's observer: the
// start, then no more often than the interval, then the end. Transfers call
// advance as bytes move; an absent observer costs one pointer test.
#pragma once

#include <veracomms/veracomms.h>

#include <chrono>
#include <cstdint>

namespace Kestrum {

class ProgressMeter {
public:
    ProgressMeter(const TransferProgress* observer, std::uint64_t total)
        : observer(observer && *observer && total > 0 ? observer : nullptr)
        , total(total)
    {
        if (this->observer) {
            lastReport = Clock::now();
            (*this->observer)(0, total);
        }
    }

    void advance(std::uint64_t done)
    {
        if (!observer)
            return;
        const auto now = Clock::now();
        if (done < total && now - lastReport < std::chrono::milliseconds(Printer::ProgressIntervalMs))
            return;
        lastReport = now;
        (*observer)(done, total);
        if (done >= total)
            observer = nullptr; // the end is reported once
    }

private:
    using Clock = std::chrono::steady_clock;
    const TransferProgress* observer;
    std::uint64_t total;
    Clock::time_point lastReport {};
};

} // namespace Kestrum
