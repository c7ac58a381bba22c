// Simulated printers on the raw printing port of many addresses in one /24
// block of the loopback network, chosen at random so that tests running side
// by side keep apart. All share one connection gauge.
#pragma once

#include <simulator.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

class LoopbackFleet {
public:
    // The simulators, one per host number (1..254), or none when no block was
    // found free after many tries (see error()).
    explicit LoopbackFleet(const std::vector<int>& hosts)
    {
        std::mt19937 random(std::random_device {}());
        std::uniform_int_distribution<int> second(1, 254), third(0, 255);
        for (int attempt = 0; attempt < 32 && simulators.size() != hosts.size(); ++attempt) {
            simulators.clear();
            prefix = "127." + std::to_string(second(random)) + "." + std::to_string(third(random)) + ".";
            for (int host : hosts) {
                printersim::Options options;
                options.bindAddress = address(host);
                options.port = 9100;
                options.connections = gauge;
                auto simulator = std::make_unique<printersim::Simulator>(options);
                if (!simulator->start(&reason))
                    break;
                simulators.push_back(std::move(simulator));
            }
        }
        if (simulators.size() != hosts.size())
            simulators.clear();
    }

    bool started() const { return !simulators.empty(); }
    const std::string& error() const { return reason; }
    std::string address(int host) const { return prefix + std::to_string(host); }
    std::string block() const { return prefix + "0/24"; }
    // In the order of the hosts given.
    printersim::Simulator& at(std::size_t index) { return *simulators.at(index); }
    std::size_t size() const { return simulators.size(); }
    int peakConnections() const { return gauge->peak; }

private:
    std::shared_ptr<printersim::ConnectionGauge> gauge = std::make_shared<printersim::ConnectionGauge>();
    std::vector<std::unique_ptr<printersim::Simulator>> simulators;
    std::string prefix;
    std::string reason;
};
