// The program's worker: the outside Worker plus the two long WiFi procedures
// of the network page. Both write the network choice and then poll the
// printer's settings until it reports the expected state or a time limit
// passes; they block the worker thread meanwhile, so later requests wait.
#pragma once

#include "worker.h"

#include <veracomms/veracomms.h>

#include <QString>

#include <string>

class DealerWorker : public Worker {
    Q_OBJECT

public:
    using Worker::Worker;

    struct SettingsResult {
        bool ok = false;
        QString error; // the printer's error text
    };

public slots:
    void connectToWifi(QString name, Kestrum::KeyValStore* wifiMap);
    void disconnectFromWifi(QString name, Kestrum::KeyValStore* wifiMap);

signals:
    void connectToWifiCompleted(bool commsOk, QString result);
    void wifiStatusUpdate(QString status);

protected:
    // How long each wait for the network to drop or come up may poll, and the
    // pause between polls. Virtual only so that tests need not wait 20 s.
    virtual int wifiWaitLimitMs() const { return 20000; }
    virtual unsigned long wifiPollPauseMs() const { return 500; }

private:
    SettingsResult readPrinterSettings(const QString& name, Kestrum::KeyValStore* map, unsigned timeout);
    SettingsResult writePrinterSettings(const QString& name, Kestrum::KeyValStore* map);
    // One read or write of map on the named printer; `failure` is logged when
    // the exchange fails.
    using SettingsExchange = bool (Kestrum::Printer::*)(Kestrum::KeyValStore&, std::string&, unsigned);
    SettingsResult exchangePrinterSettings(const QString& name, Kestrum::KeyValStore* map,
        SettingsExchange exchange, unsigned timeout, const QString& failure);
    bool waitForWifiDisconnected(const QString& name, Kestrum::KeyValStore* map, int limit);
    // Polls until the printer reports the network ready, reports that it
    // cannot join (state left in `state`), or `limit` ms pass.
    bool waitForWifiConnected(const QString& name, Kestrum::KeyValStore* map, int limit, QString& state);
    bool hasNetworkEntry(const Kestrum::KeyValStore* wifiMap);
    // The final read, which refreshes the caller's key set, then one line that
    // tells how the procedure went (`failure`, when not empty), then the completion.
    void finishWifiProcedure(const QString& name, Kestrum::KeyValStore* wifiMap, const QString& failure);
};
