#include "network_page.h"

#include "key_sets.h"
#include "page_support/destructive_question.h"
#include "page_support/page_host.h"
#include "prepared_write.h"
#include "requests/printer_requests.h"
#include "setting_values.h"
#include "ui_network_page.h"

#include <QInputDialog>
#include <QListWidgetItem>

#include <string>

namespace {

constexpr const char* NetworkKey = "wifi-network";

// Input hints for a secret: no prediction, no capitals, nothing remembered.
constexpr Qt::InputMethodHints secretHints
    = Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;

} // namespace

NetworkPage::NetworkPage(KeySets& keySets, PageHost& host, PrinterRequests& requests, QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::NetworkPage>())
    , keySets(keySets)
    , host(host)
    , requests(requests)
{
    ui->setupUi(this);
    ui->wifiPasswordLineEdit->setInputMethodHints(secretHints);

    connect(ui->networkInterfaceComboBox, &QComboBox::textActivated, this, &NetworkPage::interfaceChosen);
    // Unsaved edits are asked about first, as when the page is left.
    connect(ui->refreshNetworkPushButton, &QPushButton::clicked, this, [this] {
        if (this->host.mayRefreshPage(this))
            readNetwork();
    });
    connect(ui->saveNetworkPushButton, &QPushButton::clicked, this, &NetworkPage::writeNetwork);
    connect(ui->wifiConnectButton, &QPushButton::clicked, this, &NetworkPage::connectWifi);
    connect(ui->wifiDisconnectButton, &QPushButton::clicked, this, &NetworkPage::disconnectWifi);
    connect(ui->hiddenWifiButton, &QPushButton::clicked, this, &NetworkPage::connectHiddenWifi);
    connect(ui->availableSSIDsList, &QListWidget::itemSelectionChanged, this,
        &NetworkPage::networkSelectionChanged);
}

NetworkPage::~NetworkPage() = default;

void NetworkPage::readNetwork()
{
    // A WiFi procedure still holds the key set and ends with a read of its
    // own, which refreshes the page.
    if (wifiOrderOutstanding)
        return;
    host.disableNetworkButtons();
    requestOutstanding = true;
    requests.readSettingsWithTimeout(host.currentPrinterName(), &keySets.networkMap, NetworkTimeoutMs);
}

void NetworkPage::writeNetwork()
{
    // Over Ethernet the printer may take another address: the connection ends
    // as the settings go out, which the user agrees to first.
    const bool dropsConnection = host.connectedOverEthernet();
    const QString staticAddress
        = ui->staticNetworkGroupBox->isChecked() ? ui->staticIpAddressLineEdit->text() : QString();
    Kestrum::KeyValStore lastRead;
    const auto takeValues = [this, &lastRead] {
        lastRead = keySets.networkMap;
        updateMapFromNetworkTab();
    };
    if (!prepareKeySetWrite(keySets.networkMap, takeValues, keySets, host))
        return;
    // Asked once the values passed the checks. No leaves the key set as the
    // printer has it, for the interface shown next.
    if (dropsConnection && !confirmConnectionLoss(staticAddress)) {
        keySets.networkMap = lastRead;
        return;
    }
    host.disableNetworkButtons();
    requestOutstanding = true;
    requests.writeSettingsWithTimeout(host.currentPrinterName(), &keySets.networkMap, NetworkTimeoutMs);
    if (!dropsConnection)
        return;

    // The write already sent still runs. Under DHCP the new address is not
    // known here; the field keeps the one used so far.
    const QString previous = host.currentPrinterName();
    host.printerDisconnect();
    host.setPrinterAddress(staticAddress.isEmpty() ? previous : staticAddress);
    host.logMessage(staticAddress.isEmpty()
            ? tr("Disconnected for the new network settings. If the printer's address changed, enter the one "
                 "it shows, then connect again.")
            : tr("Disconnected for the new network settings. Connect again at %1.").arg(staticAddress));
}

bool NetworkPage::confirmConnectionLoss(const QString& staticAddress)
{
    const QString next = staticAddress.isEmpty() ? tr("The network then gives the printer its address "
                                                      "(DHCP); it may no longer be %1. The printer shows "
                                                      "its address.")
                                                       .arg(host.currentPrinterName())
                                                 : tr("Connect again at %1 afterwards.").arg(staticAddress);
    return askBeforeDestroying(host, window(), tr("Save network settings"),
        tr("This connection ends when the new network settings are sent.\n\n%1\n\nSave them now?").arg(next));
}

void NetworkPage::settingsRequestCompleted()
{
    requestOutstanding = false;
    ui->hiddenWifiButton->setEnabled(isFlagSet(keySets.networkMap, "wifi-enable"));
    ui->refreshNetworkPushButton->setEnabled(true);
    ui->saveNetworkPushButton->setEnabled(true);
    updateNetworkTabFromMap();
}

void NetworkPage::wifiRequestCompleted()
{
    wifiOrderOutstanding = false;
    // The procedure's final read replaces the order with the joined network.
    // A procedure that failed before that read leaves the order, password
    // included, in the key set; an order always has a comma, an SSID from
    // the printer never does.
    std::string& network = keySets.networkMap[NetworkKey];
    if (network.find(',') != std::string::npos)
        network.clear();
    ui->wifiPasswordLineEdit->clear();
}

void NetworkPage::updateNetworkTabFromMap()
{
    const Kestrum::KeyValStore& map = keySets.networkMap;

    const QStringList interfaces = settingText(map, "net-interfaces-list").split(QLatin1Char(','));
    const QString remembered = ui->networkInterfaceComboBox->currentText();
    ui->networkInterfaceComboBox->clear();
    for (const QString& hex : interfaces)
        ui->networkInterfaceComboBox->addItem(decodeHexText(hex));

    const bool wifiOn = isFlagSet(map, "wifi-enable");
    const bool severalInterfaces = interfaces.size() > 1;
    ui->networkInterfaceComboBox->setEnabled(severalInterfaces && wifiOn);
    ui->networkInterfaceLabel->setEnabled(severalInterfaces && wifiOn);

    // The identity read after every connection tells whether the printer has
    // WiFi at all. While one is out the answer is not back yet: the group
    // keeps its state, and the read's completion refreshes this page.
    if (!host.keySetInUse(keySets.identityMap)) {
        const bool wifiCapable = isFlagSet(keySets.identityMap, "id-capability-wifi");
        ui->wifiGroupBox->setEnabled(wifiCapable);
        if (wifiCapable)
            ui->wifiGroupBox->setChecked(wifiOn);
    }

    if (wifiOn)
        ui->networkInterfaceComboBox->setCurrentText(remembered);

    const QString chosen = ui->networkInterfaceComboBox->currentText();
    if (chosen == QLatin1String("eth0") || !severalInterfaces)
        showInterface("net");
    else if (chosen == QLatin1String("wlan0"))
        showInterface("wifi");

    const QString joined = decodeHexText(settingText(map, NetworkKey));
    ui->connectedSSIDLineEdit->setText(joined);
    // Greyed out, a joined network would read as none.
    ui->connectedSSIDLabel->setEnabled(!joined.isEmpty());
    ui->connectedSSIDLineEdit->setEnabled(!joined.isEmpty());
    ui->wifiDisconnectButton->setEnabled(!joined.isEmpty());

    ui->availableSSIDsList->clear();
    const QString list = settingText(map, "wifi-networks-list");
    const QStringList visible = list.isEmpty() ? QStringList() : list.split(QLatin1Char(','));
    for (const QString& hex : visible) {
        const QByteArray ssid = QByteArray::fromHex(hex.toUtf8());
        const QString name = QString::fromUtf8(ssid.constData()); // up to the first zero byte
        if (name == joined)
            continue;
        auto* item = new QListWidgetItem(name, ui->availableSSIDsList);
        item->setData(Qt::UserRole, ssid);
    }
    if (!visible.isEmpty()) {
        ui->wifiGroupBox->setEnabled(true);
        ui->availableSSIDsList->setEnabled(true);
    }
    // The list was filled anew, so no network is chosen yet.
    networkSelectionChanged();
}

// The widgets shared by both interfaces show the keys of one of them: "net"
// for eth0 and "wifi" for wlan0. There is one current gateway for both.
void NetworkPage::showInterface(const std::string& prefix)
{
    const Kestrum::KeyValStore& map = keySets.networkMap;
    const auto text
        = [&map, &prefix](const char* suffix) { return settingText(map, (prefix + suffix).c_str()); };
    ui->macAddressLineEdit->setText(text("-mac"));
    ui->currentIpAddressLineEdit->setText(text("-ip"));
    ui->currentGatewayLineEdit->setText(settingText(map, "net-gateway"));
    ui->currentNetMaskLineEdit->setText(text("-subnet"));
    ui->staticIpAddressLineEdit->setText(text("-static-ip"));
    ui->nameserver1LineEdit->setText(text("-static-nameserver-1"));
    ui->nameserver2LineEdit->setText(text("-static-nameserver-2"));
    ui->staticGatewayLineEdit->setText(text("-static-gateway"));
    ui->staticNetMaskLineEdit->setText(text("-static-subnet"));
    ui->staticNetworkGroupBox->setChecked(text("-use-dhcp") == QLatin1String("false"));
}

void NetworkPage::updateMapFromNetworkTab()
{
    updateSettingsFromNetworkTab();
    // The join order is not a setting: empty asks the printer to stay on the
    // network it has joined.
    keySets.networkMap[NetworkKey] = std::string();
}

void NetworkPage::updateSettingsFromNetworkTab()
{
    Kestrum::KeyValStore& map = keySets.networkMap;
    const QString chosen = ui->networkInterfaceComboBox->currentText();
    std::string prefix;
    if (chosen.isEmpty() || chosen == QLatin1String("eth0"))
        prefix = "net";
    else if (chosen == QLatin1String("wlan0"))
        prefix = "wifi";
    if (!prefix.empty()) {
        map[prefix + "-static-ip"] = ui->staticIpAddressLineEdit->text().toStdString();
        map[prefix + "-static-nameserver-1"] = ui->nameserver1LineEdit->text().toStdString();
        map[prefix + "-static-nameserver-2"] = ui->nameserver2LineEdit->text().toStdString();
        map[prefix + "-static-gateway"] = ui->staticGatewayLineEdit->text().toStdString();
        map[prefix + "-static-subnet"] = ui->staticNetMaskLineEdit->text().toStdString();
        map[prefix + "-use-dhcp"] = ui->staticNetworkGroupBox->isChecked() ? "false" : "true";
    }
    map["wifi-enable"] = ui->wifiGroupBox->isChecked() ? "true" : "false";
}

void NetworkPage::connectWifi()
{
    const QListWidgetItem* item = ui->availableSSIDsList->currentItem();
    if (!item)
        return;
    WifiJoinInput input;
    input.network = item->data(Qt::UserRole).toByteArray().toStdString();
    input.password = ui->wifiPasswordLineEdit->text().toStdString();
    const std::optional<WifiJoinRequest> join = preparedJoin(input);
    if (!join)
        return;
    updateMapFromNetworkTab();
    keySets.networkMap[NetworkKey] = join->order;
    ui->wifiPasswordLineEdit->clear();
    sendWifiOrder(true);
}

// The networks of the page's last read: a network the printer no longer
// sees is joined only when the user says so, as the printer leaves the
// network it is on before it looks.
std::optional<WifiJoinRequest> NetworkPage::preparedJoin(WifiJoinInput input)
{
    QStringList scanned;
    const QString list = settingText(keySets.networkMap, "wifi-networks-list");
    if (!list.isEmpty()) {
        for (const QString& hex : list.split(QLatin1Char(',')))
            scanned << QString::fromUtf8(QByteArray::fromHex(hex.toUtf8()));
    }
    input.lastScan = scanned;
    input.joined = joinedNetwork().toStdString();
    const Prepared<WifiJoinRequest> join = prepareWifiJoin(input);
    if (!join.ready()) {
        host.logError(join.refusal);
        return std::nullopt;
    }
    if (!join.warnings.isEmpty()
        && !askBeforeDestroying(host, window(), tr("Join WiFi network"),
            join.warnings.join(QLatin1Char('\n')) + QStringLiteral("\n\n") + tr("Join it anyway?")))
        return std::nullopt;
    return join.request;
}

void NetworkPage::connectHiddenWifi()
{
    bool ok = false;
    const QString ssid = askHiddenNetwork(tr("Enter hidden network SSID."), false, &ok);
    if (!ok)
        return;
    const QString password = askHiddenNetwork(tr("Enter hidden network password."), true, &ok);
    if (!ok)
        return;
    WifiJoinInput input;
    input.network = ssid.toStdString();
    input.password = password.toStdString();
    input.hidden = true;
    const std::optional<WifiJoinRequest> join = preparedJoin(input);
    if (!join)
        return;
    // Only the order changes; the rest of the key set keeps the last read.
    keySets.networkMap[NetworkKey] = join->order;
    sendWifiOrder(true);
}

QString NetworkPage::askHiddenNetwork(const QString& label, bool secret, bool* ok)
{
    return QInputDialog::getText(window(), tr("Hidden WiFi network"), label,
        secret ? QLineEdit::Password : QLineEdit::Normal, QString(), ok,
        Qt::WindowTitleHint | Qt::WindowCloseButtonHint, secret ? secretHints : Qt::ImhNone);
}

void NetworkPage::disconnectWifi()
{
    const Prepared<WifiJoinRequest> leave = prepareWifiLeave(joinedNetwork().toStdString());
    if (!leave.warnings.isEmpty()
        && !askBeforeDestroying(host, window(), tr("Leave WiFi network"),
            leave.warnings.join(QLatin1Char('\n')) + QStringLiteral("\n\n") + tr("Leave it?")))
        return;
    updateMapFromNetworkTab();
    keySets.networkMap[NetworkKey] = leave.request.order;
    sendWifiOrder(false);
}

// As the last read reported it; a join or leave order has been replaced by
// the procedure's final read, or cleared when the procedure failed first.
QString NetworkPage::joinedNetwork() const
{
    return decodeHexText(settingText(keySets.networkMap, NetworkKey));
}

void NetworkPage::sendWifiOrder(bool join)
{
    host.disableNetworkButtons();
    host.showWifiProgress(true);
    requestOutstanding = true;
    wifiOrderOutstanding = true;
    const PrinterRequests::SettingsAnswer ended { this, [this](bool, QString) {
                                                     host.showWifiProgress(false);
                                                     wifiRequestCompleted();
                                                 } };
    if (join)
        requests.connectToWifi(host.currentPrinterName(), &keySets.networkMap, ended);
    else
        requests.disconnectFromWifi(host.currentPrinterName(), &keySets.networkMap, ended);
}

// Selecting a network offers its password field and the Connect button,
// unless a request holds the key set that Connect would write into.
void NetworkPage::networkSelectionChanged()
{
    const bool selected = !ui->availableSSIDsList->selectedItems().isEmpty();
    enableJoining(selected && !requestOutstanding);
}

void NetworkPage::enableJoining(bool enable)
{
    ui->wifiConnectButton->setEnabled(enable);
    ui->wifiPasswordLineEdit->setEnabled(enable);
    ui->wifiPasswordLabel->setEnabled(enable);
}

// Another interface is shown from the values already read. While a request
// holds the key set, its completion shows the chosen interface instead.
void NetworkPage::interfaceChosen()
{
    if (!requestOutstanding)
        updateNetworkTabFromMap();
}
