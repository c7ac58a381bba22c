#include "dealer_worker.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QStringList>
#include <QThread>

using Kestrum::KeyValStore;

namespace {

constexpr const char* NetworkKey = "wifi-network";
constexpr const char* StatusKey = "wifi-connection-status";

// The final read refreshes the caller's key set; the printer may still be
// busy settling its network, hence the long reply wait.
constexpr unsigned FinalReadTimeoutMs = 15000;

std::string valueOf(const KeyValStore& map, const char* key)
{
    const auto it = map.find(key);
    return it == map.end() ? std::string() : it->second;
}

} // namespace

DealerWorker::SettingsResult DealerWorker::readPrinterSettings(
    const QString& name, KeyValStore* map, unsigned timeout)
{
    return exchangePrinterSettings(
        name, map, &Kestrum::Printer::readSettings, timeout, tr("Couldn't read printer settings."));
}

DealerWorker::SettingsResult DealerWorker::writePrinterSettings(const QString& name, KeyValStore* map)
{
    return exchangePrinterSettings(
        name, map, &Kestrum::Printer::writeSettings, 0, tr("Couldn't write printer settings."));
}

DealerWorker::SettingsResult DealerWorker::exchangePrinterSettings(const QString& name, KeyValStore* map,
    SettingsExchange exchange, unsigned timeout, const QString& failure)
{
    SettingsResult result;
    std::unique_ptr<Kestrum::Printer> printer = getPrinter(name, QString());
    if (!printer)
        return result;
    if (!map) {
        emit workErrorMessage(tr("Null settings map."));
        return result;
    }
    std::string error;
    result.ok = ((*printer).*exchange)(*map, error, timeout);
    if (!result.ok)
        emit workErrorMessage(failure);
    result.error = QString::fromStdString(error);
    return result;
}

bool DealerWorker::waitForWifiDisconnected(const QString& name, KeyValStore* map, int limit)
{
    QElapsedTimer timer;
    timer.start();
    emit wifiStatusUpdate(QStringLiteral("disconnecting"));
    qint64 elapsed = 0;
    for (;;) {
        // Success is what the printer reported, not where the clock stopped:
        // a poll that ends exactly at the limit has not seen the network go.
        if (valueOf(*map, NetworkKey).empty())
            return true;
        if (elapsed >= limit)
            return false;
        elapsed = timer.elapsed();
        qDebug("Time elapsed: %lld ms", static_cast<long long>(elapsed));
        if (!readPrinterSettings(name, map, 0).ok)
            return false;
        QThread::msleep(wifiPollPauseMs());
    }
}

namespace {

// The state words with which the printer gives up a join.
bool joinFailure(const QString& state)
{
    return state == QLatin1String("auth-failed") || state == QLatin1String("not-found");
}

} // namespace

bool DealerWorker::waitForWifiConnected(const QString& name, KeyValStore* map, int limit, QString& state)
{
    QElapsedTimer timer;
    timer.start();
    qint64 elapsed = 0;
    bool ready = false;
    do {
        elapsed = timer.elapsed();
        qDebug("Time elapsed: %lld ms.", static_cast<long long>(elapsed));
        if (!readPrinterSettings(name, map, 0).ok)
            return false;
        const QStringList parts = QString::fromStdString(valueOf(*map, StatusKey)).split(QLatin1Char(','));
        if (parts.size() >= 2) {
            state = parts.at(1);
            emit wifiStatusUpdate(state);
        }
        // The printer has given up on the network: waiting longer shows nothing new.
        if (joinFailure(state))
            return false;
        QThread::msleep(wifiPollPauseMs());
        ready = state == QLatin1String("ready") || state == QLatin1String("online");
    } while (!ready && elapsed < limit);
    // As above: the state word decides, so a last poll at exactly the limit
    // is no success and a "ready" seen on the last poll is no timeout.
    return ready;
}

bool DealerWorker::hasNetworkEntry(const KeyValStore* wifiMap)
{
    if (wifiMap && wifiMap->count(NetworkKey))
        return true;
    emit workErrorMessage(tr("KeyValStore didn't contain 'wifi-network' setting"));
    return false;
}

void DealerWorker::connectToWifi(QString name, KeyValStore* wifiMap)
{
    if (!hasNetworkEntry(wifiMap))
        return;

    KeyValStore current = { { NetworkKey, std::string() } };
    const SettingsResult r = readPrinterSettings(name, &current, 0);
    if (!r.ok) {
        emit connectToWifiCompleted(false, r.error);
        return;
    }
    const bool wasJoined = !valueOf(current, NetworkKey).empty();

    emit workLogMessage(tr("Waiting for WiFi..."));
    KeyValStore request = { { NetworkKey, wifiMap->at(NetworkKey) }, { StatusKey, std::string() } };
    const SettingsResult w = writePrinterSettings(name, &request);
    if (!w.ok) {
        emit connectToWifiCompleted(false, w.error);
        return;
    }

    // Only whether the new network came up decides: a slow drop of the old
    // one that still ends joined is a success.
    if (wasJoined && waitForWifiDisconnected(name, &request, wifiWaitLimitMs()))
        emit wifiStatusUpdate(tr("idle"));
    QString state;
    const bool joined = waitForWifiConnected(name, &request, wifiWaitLimitMs(), state);
    QString failure;
    if (state == QLatin1String("auth-failed"))
        failure = tr("The printer could not join the WiFi network: the network refused the password. Check "
                     "the password and try again.");
    else if (state == QLatin1String("not-found"))
        failure
            = tr("The printer could not join the WiFi network: it found no network of that name. Check "
                 "the name (a hidden network is joined with \"hidden\") and that the network is in range.");
    else if (!joined)
        failure
            = tr("WiFi timed out. The printer did not report the network ready; check the network name and "
                 "password and try again.");
    finishWifiProcedure(name, wifiMap, failure);
}

void DealerWorker::disconnectFromWifi(QString name, KeyValStore* wifiMap)
{
    if (!hasNetworkEntry(wifiMap))
        return;

    emit workLogMessage(tr("Waiting for WiFi..."));
    KeyValStore request = { { NetworkKey, wifiMap->at(NetworkKey) } };
    const SettingsResult w = writePrinterSettings(name, &request);
    if (!w.ok) {
        emit connectToWifiCompleted(false, w.error);
        return;
    }
    const bool left = waitForWifiDisconnected(name, &request, wifiWaitLimitMs());
    finishWifiProcedure(name, wifiMap,
        left ? QString()
             : tr("WiFi timed out. The printer still reports the network joined; try again, or restart the "
                  "printer."));
}

void DealerWorker::finishWifiProcedure(const QString& name, KeyValStore* wifiMap, const QString& failure)
{
    const SettingsResult f = readPrinterSettings(name, wifiMap, FinalReadTimeoutMs);
    // A failed final read has already said so.
    if (!failure.isEmpty())
        emit workErrorMessage(failure);
    else if (f.ok)
        emit workLogMessage(tr("OK."));
    emit connectToWifiCompleted(f.ok, f.error);
}
