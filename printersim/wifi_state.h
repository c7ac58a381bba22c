// Plain data of the simulated WiFi interface; wifi.h drives it over time.
#pragma once

#include <chrono>
#include <string>

namespace printersim {

struct WifiNetwork {
    std::string ssid; // raw bytes
    std::string password;
    bool hidden = false; // not in the visible list, joinable by name only
};

struct WifiState {
    enum class Order { None, Join, Leave };
    Order order = Order::None;
    std::string targetSsid; // raw bytes of the network being joined
    std::string password;
    bool hiddenJoin = false;
    bool wasJoined = false; // a network was joined when the order came
    std::chrono::steady_clock::time_point startedAt {};
    std::string joinedSsid; // raw bytes; empty when no network is joined
};

} // namespace printersim
