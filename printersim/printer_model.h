// The simulated printer's state. One instance per simulator; every access
// happens under the dispatcher's mutex (see Dispatcher), so the members are
// plain data.
#pragma once

#include "wifi_state.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace printersim {

// One stored setting. Limits are texts exactly as the printer reports them;
// empty means none. A setting with both numeric limits holds a decimal number.
struct Setting {
    std::string value;
    std::string minValue;
    std::string maxValue;
    std::string maxLength;
    bool readOnly = false;
    bool flag = false; // only "true" and "false" are accepted
};

// How force-error fills the error record for a code.
struct ErrorDefinition {
    std::string brief;
    std::string detail;
    bool retryAllowed = true;
    bool cancelAllowed = true;
};

// Where the card is: the texts the card-move reply carries.
namespace Position {
constexpr const char* Source = "source";
constexpr const char* Standby = "standby";
constexpr const char* EncoderModule = "encoder-module";
constexpr const char* Ejected = "ejected";
} // namespace Position

struct PrinterModel {
    using Clock = std::chrono::steady_clock;

    // Every setting the printer knows, by key.
    std::map<std::string, Setting> settings;
    // The stored sets that load restores: "shipped" (as the printer left the
    // factory, never changed) and "default" (replaced by save).
    std::map<std::string, std::map<std::string, std::string>> stores;

    // Current error record: TAB-separated code, brief, detail, retry, cancel.
    // The retry and cancel fields are "true" when allowed and empty when not,
    // because readers treat any non-empty field as allowed.
    std::string errorRecord;
    std::map<int, ErrorDefinition> errorDefinitions;

    std::string cardPosition = Position::Source;
    std::array<std::vector<bool>, 3> magTracks;
    std::map<int, std::vector<std::uint8_t>> glintmarkSlots;

    // The system software: the version lives in the setting "id-version-system".
    std::size_t lastSoftwareUpdateSize = 0;
    std::uint32_t lastSoftwareUpdateCrc = 0;

    std::string outputDir; // rendered card sides go here
    // The command element of every request, oldest first, for the diagnostic report.
    std::vector<std::string> commandsReceived;
    int cardsPrinted = 0;
    // When each card still in the printer comes out, oldest first: a card is
    // counted in the statistics once it has been printed, not on receipt.
    std::deque<std::chrono::steady_clock::time_point> cardsUnderway;
    int testCardsPrinted = 0;
    int calibrations = 0;
    std::string lastPowerDownAction;
    Clock::time_point busyUntil {};
    // The longest wait-for-printer waits before answering anyway (the caller
    // gives up after 100 s).
    std::chrono::milliseconds waitForPrinterLimit { 90000 };

    WifiState wifi;
    std::vector<WifiNetwork> wifiNetworks; // every network in range, hidden ones included
    bool wifiNeverReady = false;
    std::chrono::milliseconds wifiStepDuration { 1200 };

    // Replaceable for tests that step time by hand.
    std::function<Clock::time_point()> clock;
    Clock::time_point now() const { return clock ? clock() : Clock::now(); }

    // The value of a setting; empty when absent.
    std::string value(const std::string& key) const;
    // Stores a value as the printer itself would: limits and read-only do not apply.
    void assign(const std::string& key, const std::string& value);

    bool busy() const { return now() < busyUntil; }
    void makeBusyFor(std::chrono::milliseconds duration);

    // Counts one printed card in the statistics settings.
    void countPrintedCard();
    // Queues cards that take `each` to print after whatever is printing now;
    // the printer stays busy until the last is out.
    void startCards(int count, std::chrono::milliseconds each);
    // Counts the cards whose print time has passed.
    void finishPrintedCards();

    // Builds an error record from its fields.
    static std::string makeErrorRecord(int code, const ErrorDefinition& definition);

    // Set by the dispatcher while it holds the model's mutex, so that a
    // handler can wait (wait-for-printer) without blocking other connections.
    std::unique_lock<std::mutex>* heldLock = nullptr;
    std::condition_variable* changed = nullptr;
    const std::atomic<bool>* stopping = nullptr;

    // Releases the mutex and waits until ready() holds, the simulator stops or
    // limit passes (measured with now()). True when ready() held.
    bool waitUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit);
};

} // namespace printersim
