/*
 * Simulates WiFi joins and leaves as a function of elapsed time, without a timer or thread. An
 * order is decoded into model.wifi with its start time; each later advance works out which step
 * that time has reached and writes it to the settings. The status therefore moves on only when
 * advanceWifi is called, and steps between two calls can go unreported. Once the final state is
 * published the order returns to None, and further calls change nothing.
 */
#include "wifi.h"

#include <algorithm>
#include <vector>

namespace printersim {

namespace {

constexpr const char* StatusKey = "wifi-connection-status";
constexpr const char* NetworkKey = "wifi-network";
constexpr const char* ListKey = "wifi-networks-list";
constexpr const char* Interface = "wlan0";
constexpr const char* JoinedAddress = "192.168.77.41";
constexpr const char* JoinedSubnet = "255.255.255.0";
constexpr const char* NoAddress = "0.0.0.0";

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Yields at least one part and keeps empty ones: "," gives two empty parts, "61,62," gives "61",
// "62" and "". The leave order is recognised by those empty parts.
std::vector<std::string> splitAtCommas(const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto comma = text.find(',', start);
        parts.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos)
            return parts;
        start = comma + 1;
    }
}

void setStatus(PrinterModel& model, const std::string& state)
{
    model.assign(StatusKey, std::string(Interface) + "," + state);
}

// Keeps the model's raw SSID and the three published settings in step. An empty SSID means no
// network and resets both addresses to 0.0.0.0.
void setJoined(PrinterModel& model, const std::string& ssid)
{
    model.wifi.joinedSsid = ssid;
    model.assign(NetworkKey, hexEncode(ssid));
    model.assign("wifi-ip", ssid.empty() ? NoAddress : JoinedAddress);
    model.assign("wifi-subnet", ssid.empty() ? NoAddress : JoinedSubnet);
}

// The pointer refers into model.wifiNetworks, so it must not outlive a change to that list. With
// duplicate SSIDs the first entry wins.
const WifiNetwork* findNetwork(const PrinterModel& model, const std::string& ssid)
{
    for (const auto& network : model.wifiNetworks)
        if (network.ssid == ssid)
            return &network;
    return nullptr;
}

// The state words a join passes through, and how it ends.
struct JoinPlan {
    std::vector<std::string> steps;
    std::string outcome; // "ready" or a failure word
};

// Computed afresh on each advance, so a change to "wifi-enable" or the network list during a join
// alters its course. A good join from another network has four steps, and "ready" shows at index
// 4. With WiFi disabled and nothing joined there are no steps, so "disabled" shows at once.
JoinPlan planJoin(const PrinterModel& model)
{
    const WifiState& wifi = model.wifi;
    JoinPlan plan;
    if (wifi.wasJoined)
        plan.steps.push_back("disconnecting");
    if (model.value("wifi-enable") != "true") {
        plan.outcome = "disabled";
        return plan;
    }
    plan.steps.push_back("scanning");
    const WifiNetwork* network = findNetwork(model, wifi.targetSsid);
    if (!network || (network->hidden && !wifi.hiddenJoin)) {
        plan.outcome = "not-found";
        return plan;
    }
    plan.steps.push_back("associating");
    if (network->password != wifi.password) {
        plan.outcome = "auth-failed";
        return plan;
    }
    plan.steps.push_back("configuring");
    plan.outcome = "ready";
    return plan;
}

} // namespace

std::string hexEncode(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    // The unsigned type keeps bytes from 0x80 up from becoming negative indexes: 0xc3 gives "c3".
    for (unsigned char byte : bytes) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0f]);
    }
    return text;
}

// Empty text decodes to empty bytes and succeeds. An odd length leaves the output untouched, but a
// bad digit leaves the bytes decoded before it, so use the output only on success.
bool hexDecode(const std::string& text, std::string& bytes)
{
    if (text.size() % 2 != 0)
        return false;
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = hexDigit(text[i]);
        const int low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes.push_back(static_cast<char>(high << 4 | low));
    }
    return true;
}

bool startWifiOrder(PrinterModel& model, const std::string& order)
{
    if (order.empty())
        return true;
    // Settles the previous order up to now first, so that joinedSsid below is current.
    advanceWifi(model);
    WifiState& wifi = model.wifi;
    const auto parts = splitAtCommas(order);
    WifiState next;
    next.joinedSsid = wifi.joinedSsid;
    // Kept separately because joinedSsid is cleared during the join; deriving it later would drop
    // the "disconnecting" step and shift the indexes.
    next.wasJoined = !wifi.joinedSsid.empty();
    next.startedAt = model.now();
    if (parts.size() == 2 && parts[0].empty() && parts[1].empty()) {
        next.order = WifiState::Order::Leave;
    } else {
        std::string hiddenWord;
        // An empty SSID is refused but an empty password is allowed: "686f6d65," joins "home"
        // without one. Returning here leaves an order already running in place, since only next
        // was changed.
        if (parts.size() < 2 || parts.size() > 3 || parts[0].empty() || !hexDecode(parts[0], next.targetSsid)
            || !hexDecode(parts[1], next.password)
            || (parts.size() == 3 && (!hexDecode(parts[2], hiddenWord) || hiddenWord != "hidden")))
            return false;
        next.order = WifiState::Order::Join;
        next.hiddenJoin = parts.size() == 3;
    }
    wifi = next;
    // Publishes the first state immediately instead of at the next advance.
    advanceWifi(model);
    return true;
}

void advanceWifi(PrinterModel& model)
{
    WifiState& wifi = model.wifi;
    if (wifi.order == WifiState::Order::None)
        return;
    // At least 1 ms, so the division below cannot be by zero. With 500 ms steps, 1200 ms elapsed
    // gives index 2.
    const auto step = std::max(model.wifiStepDuration, std::chrono::milliseconds(1));
    const auto elapsed = model.now() - wifi.startedAt;
    const auto index = static_cast<std::size_t>(std::max<long long>(0, elapsed / step));

    if (wifi.order == WifiState::Order::Leave) {
        if (index < 1 && wifi.wasJoined) {
            setStatus(model, "disconnecting");
            return;
        }
        setJoined(model, "");
        setStatus(model, "idle");
        wifi.order = WifiState::Order::None;
        return;
    }

    const JoinPlan plan = planJoin(model);
    if (model.wifiNeverReady && plan.outcome == "ready") {
        // Stuck: the last step before the address is configured, for ever.
        const std::size_t stuckAt = plan.steps.size() - 2;
        const std::size_t shown = std::min(index, stuckAt);
        if (shown >= (wifi.wasJoined ? 1u : 0u))
            setJoined(model, "");
        setStatus(model, plan.steps[shown]);
        return;
    }
    if (index < plan.steps.size()) {
        // The old network stays joined while it is being disconnected.
        if (!(wifi.wasJoined && index == 0))
            setJoined(model, "");
        setStatus(model, plan.steps[index]);
        return;
    }
    setJoined(model, plan.outcome == "ready" ? wifi.targetSsid : "");
    setStatus(model, plan.outcome);
    wifi.order = WifiState::Order::None;
}

void publishWifiSettings(PrinterModel& model)
{
    std::string list;
    for (const auto& network : model.wifiNetworks) {
        // Hidden networks stay out of the list but can still be found by a join.
        if (network.hidden)
            continue;
        if (!list.empty())
            list.push_back(',');
        list += hexEncode(network.ssid);
    }
    model.assign(ListKey, list);
    model.settings[ListKey].readOnly = true;
    setJoined(model, model.wifi.joinedSsid);
    setStatus(model, model.wifi.joinedSsid.empty() ? "idle" : "ready");
    model.settings[StatusKey].readOnly = true;
}

} // namespace printersim
