// The Network page: the wired (eth0) and wireless (wlan0) interfaces with
// their current and static settings, WiFi on or off, and joining and leaving
// WiFi networks through the dealer worker.
#pragma once

#include "wifi_join_operation.h"

#include <veracomms/veracomms.h>

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

struct KeySets;
class PageHost;
class PrinterRequests;
namespace Ui {
class NetworkPage;
}

class NetworkPage : public QWidget {
    Q_OBJECT

public:
    // Reads and writes of the network settings wait this long for the reply:
    // the printer may be reconfiguring its interfaces.
    static constexpr unsigned NetworkTimeoutMs = 15000;

    NetworkPage(KeySets& keySets, PageHost& host, PrinterRequests& requests, QWidget* parent = nullptr);
    ~NetworkPage() override;

    // A settings request or WiFi procedure on the network key set completed
    // successfully while this page is visible: unlock the page and show the
    // printer's answer.
    void settingsRequestCompleted();
    // A WiFi join or leave completed, successfully or not: the procedure's
    // answer, before the window refreshes the visible page.
    void wifiRequestCompleted();

    void updateMapFromNetworkTab();
    // The page's settings alone, without the join order Save sends with them:
    // what the page shows against what the printer reported.
    void updateSettingsFromNetworkTab();

public slots:
    void readNetwork();
    void writeNetwork();
    void connectWifi();
    void connectHiddenWifi();
    void disconnectWifi();
    void updateNetworkTabFromMap();

private:
    // Asks before a Save that ends the connection; true to go on.
    bool confirmConnectionLoss(const QString& staticAddress);
    void networkSelectionChanged();
    // The Connect button and the password field with its label.
    void enableJoining(bool enable);
    void interfaceChosen();
    void showInterface(const std::string& prefix);
    void sendWifiOrder(bool join);
    QString askHiddenNetwork(const QString& label, bool secret, bool* ok);
    // The join's order, once the user has heard of what the join would do;
    // none when it is refused or the user declines.
    std::optional<WifiJoinRequest> preparedJoin(WifiJoinInput input);
    // The decoded name of the network the printer is on; empty when none.
    QString joinedNetwork() const;

    std::unique_ptr<Ui::NetworkPage> ui;
    KeySets& keySets;
    PageHost& host;
    PrinterRequests& requests;
    // A request carrying the network key set is with the worker.
    bool requestOutstanding = false;
    // A WiFi join or leave is with the dealer worker; its order, password
    // included, sits in the key set until the procedure has ended.
    bool wifiOrderOutstanding = false;
};
