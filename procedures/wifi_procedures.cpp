#include "wifi_procedures.h"

#include "printer_commands.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <chrono>
#include <thread>

using Kestrum::KeyValStore;

namespace {

QString text(const char* source)
{
    return QCoreApplication::translate("WifiProcedures", source);
}

constexpr const char* NetworkKey = "wifi-network";
constexpr const char* StatusKey = "wifi-connection-status";

// The final read refreshes the caller's keys; the printer may still be busy
// settling its network, hence the long reply wait.
constexpr unsigned FinalReadTimeoutMs = 15000;

std::string valueOf(const KeyValStore& map, const char* key)
{
    const auto it = map.find(key);
    return it == map.end() ? std::string() : it->second;
}

// The state words with which the printer gives up a join.
bool joinFailure(const QString& state)
{
    return state == QLatin1String("auth-failed") || state == QLatin1String("not-found");
}

class WifiRun {
public:
    WifiRun(const WifiOpener& open, const WifiTiming& timing, ProcedureSink& sink)
        : open(open)
        , timing(timing)
        , sink(sink)
    {
    }

    // One exchange on a session of its own. False when the printer could not
    // be opened or the exchange failed; `failure` then says why.
    bool exchange(KeyValStore& map, bool write, unsigned timeout, std::string& error)
    {
        std::unique_ptr<Kestrum::Printer> printer = open();
        if (!printer) {
            failure = Kestrum::Printer::Failure::Disconnected;
            return false;
        }
        const bool ok = write ? printer->writeSettings(map, error, timeout) : printer->readSettings(map, error, timeout);
        if (!ok)
            failure = failureOf(*printer);
        return ok;
    }

    bool read(KeyValStore& map)
    {
        std::string error;
        return exchange(map, false, 0, error);
    }

    void pause() const { std::this_thread::sleep_for(std::chrono::milliseconds(timing.pollPauseMs)); }

    // Polls until the printer reports no network, the limit passes (false) or
    // an exchange fails (false, exchangeFailed set).
    bool waitForDisconnected(KeyValStore& map)
    {
        QElapsedTimer timer;
        timer.start();
        sink.state(QStringLiteral("disconnecting"));
        qint64 elapsed = 0;
        for (;;) {
            // Success is what the printer reported, not where the clock
            // stopped: a poll that ends exactly at the limit has not seen the
            // network go.
            if (valueOf(map, NetworkKey).empty())
                return true;
            if (elapsed >= timing.waitLimitMs)
                return false;
            elapsed = timer.elapsed();
            if (!read(map)) {
                exchangeFailed = true;
                return false;
            }
            pause();
        }
    }

    // Polls until the printer reports the network ready, reports that it
    // cannot join (state left in `state`), or the limit passes.
    bool waitForConnected(KeyValStore& map, QString& state)
    {
        QElapsedTimer timer;
        timer.start();
        qint64 elapsed = 0;
        bool ready = false;
        do {
            elapsed = timer.elapsed();
            if (!read(map)) {
                exchangeFailed = true;
                return false;
            }
            const QStringList parts = QString::fromStdString(valueOf(map, StatusKey)).split(QLatin1Char(','));
            if (parts.size() >= 2) {
                state = parts.at(1);
                sink.state(state);
            }
            // The printer has given up on the network: waiting longer shows nothing new.
            if (joinFailure(state))
                return false;
            pause();
            ready = state == QLatin1String("ready") || state == QLatin1String("online");
        } while (!ready && elapsed < timing.waitLimitMs);
        // As above: the state word decides, so a last poll at exactly the
        // limit is no success and a "ready" seen on the last poll is no timeout.
        return ready;
    }

    // The final read, which refreshes the caller's keys, then the ending.
    WifiResult finish(const KeyValStore& keys, const QString& failureSentence)
    {
        WifiResult result;
        result.settings = keys;
        std::string error;
        if (!exchange(result.settings, false, FinalReadTimeoutMs, error)) {
            result.failure = failure;
            return result;
        }
        result.record = ErrorRecord::parse(error);
        if (failureSentence.isEmpty()) {
            result.ending = ProcedureResult::Ending::Done;
            result.sentence = text("OK.");
        } else {
            result.ending = ProcedureResult::Ending::Unfinished;
            result.sentence = failureSentence;
        }
        return result;
    }

    WifiResult lost() const
    {
        WifiResult result;
        result.failure = failure;
        return result;
    }

    bool exchangeFailed = false;
    Kestrum::Printer::Failure failure = Kestrum::Printer::Failure::None;

private:
    const WifiOpener& open;
    const WifiTiming& timing;
    ProcedureSink& sink;
};

} // namespace

WifiResult joinWifi(const WifiOpener& open, const std::string& order, const KeyValStore& keys,
    const WifiTiming& timing, ProcedureSink& sink)
{
    WifiRun run(open, timing, sink);
    KeyValStore current = { { NetworkKey, std::string() } };
    if (!run.read(current))
        return run.lost();
    const bool wasJoined = !valueOf(current, NetworkKey).empty();

    sink.activity(text("Waiting for WiFi..."));
    KeyValStore request = { { NetworkKey, order }, { StatusKey, std::string() } };
    std::string error;
    if (!run.exchange(request, true, 0, error))
        return run.lost();

    // Only whether the new network came up decides: a slow drop of the old
    // one that still ends joined is a success.
    if (wasJoined && run.waitForDisconnected(request))
        sink.state(text("idle"));
    if (run.exchangeFailed)
        return run.lost();
    QString state;
    const bool joined = run.waitForConnected(request, state);
    if (run.exchangeFailed)
        return run.lost();
    QString failure;
    if (state == QLatin1String("auth-failed"))
        failure = text("The printer could not join the WiFi network: the network refused the password. Check "
                       "the password and try again.");
    else if (state == QLatin1String("not-found"))
        failure = text("The printer could not join the WiFi network: it found no network of that name. Check "
                       "the name (a hidden network is joined with \"hidden\") and that the network is in range.");
    else if (!joined)
        failure = text("WiFi timed out. The printer did not report the network ready; check the network name "
                       "and password and try again.");
    return run.finish(keys, failure);
}

WifiResult leaveWifi(const WifiOpener& open, const std::string& order, const KeyValStore& keys,
    const WifiTiming& timing, ProcedureSink& sink)
{
    WifiRun run(open, timing, sink);
    sink.activity(text("Waiting for WiFi..."));
    KeyValStore request = { { NetworkKey, order } };
    std::string error;
    if (!run.exchange(request, true, 0, error))
        return run.lost();
    const bool left = run.waitForDisconnected(request);
    if (run.exchangeFailed)
        return run.lost();
    return run.finish(keys,
        left ? QString()
             : text("WiFi timed out. The printer still reports the network joined; try again, or restart the "
                    "printer."));
}
