// The program's worker: the outside Worker plus the two long WiFi procedures
// of the network page (procedures/wifi_procedures.h). They block the worker
// thread meanwhile, so later requests wait.
#pragma once

#include "worker.h"

#include <veracomms/veracomms.h>

#include <QString>

class DealerWorker : public Worker {
    Q_OBJECT

public:
    using Worker::Worker;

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
    bool hasNetworkEntry(const Kestrum::KeyValStore* wifiMap);
    // Runs a join or leave on the named printer and ends with one line that
    // tells how it went, the caller's key set refreshed, then the completion.
    template <typename Procedure>
    void runWifiProcedure(const QString& name, Kestrum::KeyValStore* wifiMap, Procedure procedure);
};
