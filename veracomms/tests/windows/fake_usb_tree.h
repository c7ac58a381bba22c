// Windows finds USB printers through its own device model, which no folder of
// files can stand in for, and the simulator has no pseudo-terminal there: the
// tests that attach simulated USB printers ask worksHere() and skip. The same
// name as the Linux tree's, so that the tests build unchanged.
#pragma once

#include <filesystem>
#include <string>

namespace Kestrum {

class FakeUsbTree {
public:
    static constexpr bool worksHere() { return false; }
    std::string addPrinter(const std::string&, const std::string&, const std::string&, const std::string&)
    {
        return {};
    }
    void addUsbDevice(const std::string&, const std::string&, const std::string&) { }

    std::filesystem::path root;
};

} // namespace Kestrum
