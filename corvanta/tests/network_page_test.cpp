// The Network page: the interface view on the page alone, against a stand-in
// window; in the window against the simulated printer, the interface view,
// the list of visible networks, joining and leaving WiFi networks through the
// dealer worker, and saving.
#include "fake_page_host.h"
#include "fake_usb_tree.h"
#include "operation_cases.h"
#include "page_test_support.h"
#include "pages/network_page.h"
#include "simulated_window.h"

#include <printersim/printer_model.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QInputDialog>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTextEdit>

#include <chrono>

namespace {

using Settings = std::map<std::string, std::string>;

// Each interface name is the hex of its bytes, with a comma between names: 65 74 68 30 is eth0 and
// 77 6c 61 6e 30 is wlan0. Network names and passwords are written the same way further down.
const char* const eth0AndWlan0 = "65746830,776c616e30";

} // namespace

// Lets a whole map travel through QVariant, which addColumn and QFETCH need to carry the settings
// of a data row.
Q_DECLARE_METATYPE(Settings)

class NetworkPageTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { useTemporarySettings(); }
    // Runs after every data row, also for the tests that build a page on its own and leave w
    // unopened.
    void cleanup() { w.close(); }

    // QTest calls the slot ending in _data first and then runs the test of the same name once for
    // each row it added, so the two must agree on column names and types.
    void interfaceView_data();
    void interfaceView();
    void interfaceViewInTheWindow();
    void visibleNetworks_data();
    void visibleNetworks();
    void joinOrders_data();
    void joinOrders();
    void hiddenNetworkDialogs_data();
    void hiddenNetworkDialogs();
    void leaveOrder();
    void passwordForgottenAfterTheRequest_data();
    void passwordForgottenAfterTheRequest();
    void saveOverEthernetDisconnects_data();
    void saveOverEthernetDisconnects();
    void saveOverEthernetAnsweredNoSendsNothing_data();
    void saveOverEthernetAnsweredNoSendsNothing();
    void saveOverUsbShowsThePrintersAnswer();
    void wifiCapabilityWaitsForTheIdentityRead();
    void connectNeedsASelectedNetwork();
    void refusedSaveSendsNothing_data();
    void refusedSaveSendsNothing();
    void refusedJoinSendsNothing_data();
    void refusedJoinSendsNothing();
    void joiningAnotherNetworkAsksFirst_data();
    void joiningAnotherNetworkAsksFirst();
    void joinOutsideTheScanIsAsked_data();
    void joinOutsideTheScanIsAsked();
    void failedJoinTellsWhy_data();
    void failedJoinTellsWhy();

private:
    // The window connected to a printer whose settings were changed as
    // given, with the Network page shown and the whole activity log kept.
    // WiFi states last 400 ms, not 1.2 s: still longer than the dealer
    // worker's pause between polls, so that it sees the old network drop.
    void showNetwork(const Settings& printerSettings = {})
    {
        openWindow(w);
        // A failed check inside a helper returns from that helper alone. Each step that depends on
        // it therefore asks whether the test has failed already, and the callers of showNetwork do
        // the same.
        if (QTest::currentTestFailed())
            return;
        // Ticked before connecting, so that the lines logged while connecting are kept too.
        child<QCheckBox>(*w.window, "statusCheckBox")->setChecked(true);
        w.sim().withModel(
            [](printersim::PrinterModel& model) { model.wifiStepDuration = std::chrono::milliseconds(400); });
        // The settings are in place before the window connects, so the first read already delivers
        // them and no refresh is needed.
        for (const auto& [key, value] : printerSettings)
            w.sim().setSetting(key, value);
        connectWindow(w);
        if (QTest::currentTestFailed())
            return;
        showPage(w, "networkTab");
    }

    template <class W> W* widget(const char* name) { return child<W>(*w.window, name); }
    QString text(const char* lineEditName) { return widget<QLineEdit>(lineEditName)->text(); }
    // What the simulated printer holds at this moment, as opposed to text(), which gives what the
    // page shows. Many checks compare the two.
    QString printer(const char* key) { return QString::fromStdString(w.sim().setting(key)); }

    // Keeps the order of the rows, and the tests compare it as a list, so a changed order fails as
    // well as a missing name.
    QStringList listedNetworks()
    {
        QStringList names;
        auto* list = widget<QListWidget>("availableSSIDsList");
        for (int row = 0; row < list->count(); ++row)
            names << list->item(row)->text();
        return names;
    }

    void selectNetwork(const QString& name)
    {
        auto* list = widget<QListWidget>("availableSSIDsList");
        const auto found = list->findItems(name, Qt::MatchExactly);
        // Demands exactly one row of that name, compared with its case, so that workshop does not
        // stand in for Workshop. A missing or doubled name fails here.
        QCOMPARE(found.size(), 1);
        list->setCurrentItem(found.first());
    }

    // Clicks a button that starts a WiFi procedure and checks the page while
    // it runs; returns once the procedure has completed.
    void runWifiProcedure(const char* buttonName)
    {
        auto* button = widget<QPushButton>(buttonName);
        QVERIFY(button->isEnabled());
        button->click();
        // isVisibleTo asks whether the widget would show if the window did, so the answer does not
        // depend on the window being on the screen.
        QVERIFY(widget<QProgressBar>("wifiProgressBar")->isVisibleTo(w.window.get()));
        QVERIFY(widget<QLabel>("wifiStatusLabel")->isVisibleTo(w.window.get()));
        // All of these would start another request about the network. They must be off as soon as
        // the click returns, while the procedure still runs in the worker.
        for (const char* name : { "wifiConnectButton", "wifiDisconnectButton", "hiddenWifiButton",
                 "refreshNetworkPushButton", "saveNetworkPushButton" })
            QVERIFY2(!widget<QPushButton>(name)->isEnabled(), name);
        // Choosing a network meanwhile must not offer a second join into the
        // key set the dealer worker holds.
        auto* list = widget<QListWidget>("availableSSIDsList");
        // Clearing first makes the next line a real change of selection even if the last row was
        // chosen already. With an empty list the row becomes -1, which selects nothing.
        list->clearSelection();
        list->setCurrentRow(list->count() - 1);
        QVERIFY(!widget<QPushButton>("wifiConnectButton")->isEnabled());
        // Waits up to a minute, as a join takes several printer states one after another and the
        // worker polls for them.
        waitForAnswers(w, 60000);
        QVERIFY(!widget<QProgressBar>("wifiProgressBar")->isVisibleTo(w.window.get()));
        QCOMPARE(widget<QLabel>("wifiStatusLabel")->text(), QStringLiteral("idle"));
        QVERIFY(!activityLog().contains(QStringLiteral("WiFi timed out.")));
        // Looks at the very end of the log: the completed procedure must have written the last
        // line, with nothing logged after it.
        QVERIFY(activityLog().endsWith(QStringLiteral("] OK.")));
    }

    QString activityLog() { return widget<QTextEdit>("activityLogTextEdit")->toPlainText(); }

    // Joins a network typed into the hidden network dialogs.
    // The printer is on a network, so the join is asked about first:
    // `question` answers that (QMessageBox::NoButton: Enter).
    void joinHidden(const QString& network, const QString& password,
        QMessageBox::StandardButton question = QMessageBox::Yes)
    {
        // The click below does not return while a dialog is open, so the answers have to come from
        // a timer. The callback is called for one modal after another: name, password and
        // question. It captures locals by reference, and the unique_ptr ends the timer before they
        // go.
        std::unique_ptr<QTimer> answering(answerNextModal([&](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                questionText = box->informativeText();
                // Return presses whichever button is the default of the box, so this case finds
                // out what a user gets who merely hits Enter.
                if (question == QMessageBox::NoButton)
                    QTest::keyClick(box, Qt::Key_Return);
                else
                    box->button(question)->click();
                return;
            }
            auto* dialog = qobject_cast<QInputDialog*>(modal);
            if (!dialog) {
                // A dialog that is neither a question nor an input is closed, since leaving it
                // open would block the click for good.
                modal->close();
                return;
            }
            // The two input dialogs are told apart by their echo mode: the one that masks its text
            // wants the password, the other the name.
            dialog->setTextValue(dialog->textEchoMode() == QLineEdit::Password ? password : network);
            dialog->accept();
        }));
        widget<QPushButton>("hiddenWifiButton")->click();
    }

    // Nothing reached the printer and the page is ready for another try.
    void checkNothingSent()
    {
        // Covers the time since the journal was last cleared. Callers must clear it after
        // connecting and before the click, or an earlier write would be found here.
        QVERIFY(lastSettingsWrite(w.sim()).empty());
        QVERIFY(w.window->isConnected());
        QCOMPARE(w.window->requestsOutstanding(), 0);
        QVERIFY(!widget<QProgressBar>("wifiProgressBar")->isVisibleTo(w.window.get()));
        // The Connect button is left out on purpose: whether it is enabled depends on a network
        // being selected, and a hidden join selects none.
        for (const char* name : { "hiddenWifiButton", "refreshNetworkPushButton", "saveNetworkPushButton" })
            QVERIFY2(widget<QPushButton>(name)->isEnabled(), name);
    }

    SimulatedWindow w;
    QString questionText; // of the last question joinHidden answered
};

// On the page alone against a stand-in window: which interfaces are offered
// and which one's keys the shared fields show.
void NetworkPageTest::interfaceView_data()
{
    // The test lays these settings over a complete key set, so a row names just the keys it
    // changes. An empty choice leaves the combo box as the read filled it.
    QTest::addColumn<Settings>("printerSettings");
    QTest::addColumn<QString>("choose"); // interface picked in the combo box after the read
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<bool>("choiceEnabled");
    QTest::addColumn<QString>("shown"); // "eth0", "wlan0", or "eth0" left as it was

    const QStringList both = { "eth0", "wlan0" };
    QTest::newRow("both interfaces, wired shown first")
        << Settings { { "net-interfaces-list", eth0AndWlan0 } } << "" << both << true << "eth0";
    QTest::newRow("choosing wlan0 shows the WiFi keys")
        << Settings { { "net-interfaces-list", eth0AndWlan0 } } << "wlan0" << both << true << "wlan0";
    QTest::newRow("choosing eth0 again")
        << Settings { { "net-interfaces-list", eth0AndWlan0 } } << "eth0" << both << true << "eth0";
    // Both names are still offered when WiFi is off, but the combo box is disabled and stays on
    // the first of them.
    QTest::newRow("WiFi off: no choice, first interface")
        << Settings { { "net-interfaces-list", eth0AndWlan0 }, { "wifi-enable", "false" } } << "" << both
        << false << "eth0";
    QTest::newRow("one interface") << Settings { { "net-interfaces-list", "65746830" } } << ""
                                   << QStringList { "eth0" } << false << "eth0";
    // The names are decoded as setting_values_test's hexTexts show.
    QTest::newRow("names as the printer sends them")
        << Settings { { "net-interfaces-list", "65:74:68:30,776C616E30" } } << "wlan0" << both << true
        << "wlan0";
    // The third name, 75 73 62 30, is usb0, which has no keys of its own in the set. Choosing it
    // must leave the values of eth0 in the fields.
    QTest::newRow("another interface shows nothing new")
        << Settings { { "net-interfaces-list", "65746830,776c616e30,75736230" } } << "usb0"
        << QStringList { "eth0", "wlan0", "usb0" } << true << "eth0";
}

void NetworkPageTest::interfaceView()
{
    QFETCH(Settings, printerSettings);
    QFETCH(QString, choose);
    QFETCH(QStringList, offered);
    QFETCH(bool, choiceEnabled);
    QFETCH(QString, shown);
    // Every key of the two interfaces differs, so showing the wrong set
    // cannot pass; only the wired one is on DHCP.
    KeySets keySets;
    keySets.identityMap["id-capability-wifi"] = "true";
    keySets.networkMap = { { "wifi-enable", "true" }, { "net-mac", "00:11:22:33:44:55" },
        { "wifi-mac", "66:77:88:99:aa:bb" }, { "net-ip", "192.168.77.40" }, { "wifi-ip", "10.1.2.40" },
        { "net-subnet", "255.255.255.0" }, { "wifi-subnet", "255.255.0.0" },
        { "net-gateway", "192.168.77.1" }, { "net-static-ip", "192.168.77.50" },
        { "wifi-static-ip", "10.1.2.3" }, { "net-static-subnet", "255.255.255.128" },
        { "wifi-static-subnet", "255.255.252.0" }, { "net-static-gateway", "192.168.77.254" },
        { "wifi-static-gateway", "10.1.0.1" }, { "net-static-nameserver-1", "192.168.77.2" },
        { "wifi-static-nameserver-1", "10.1.0.2" }, { "net-static-nameserver-2", "192.168.77.3" },
        { "wifi-static-nameserver-2", "10.1.0.3" }, { "net-use-dhcp", "true" },
        { "wifi-use-dhcp", "false" } };
    // Overwrites the defaults above key by key, for example wifi-enable with false, and adds
    // net-interfaces-list, which the defaults leave out.
    for (const auto& [key, value] : printerSettings)
        keySets.networkMap[key] = value;
    // The page is given references to the host and to its request object, so the host is declared
    // first and destroyed last.
    FakePageHost host;
    NetworkPage page(keySets, host, *host.requests);
    page.updateNetworkTabFromMap();

    auto* combo = findChildWidget<QComboBox>(&page, "networkInterfaceComboBox");
    QStringList names;
    for (int index = 0; index < combo->count(); ++index)
        names << combo->itemText(index);
    QCOMPARE(names, offered);
    QCOMPARE(combo->isEnabled(), choiceEnabled);
    // Checked before anything is chosen: a fresh fill starts with the first interface.
    QCOMPARE(combo->currentIndex(), 0);
    // Created after the page was filled, so it sees just those reads that the choice itself
    // causes.
    QSignalSpy reads(host.requests.get(), &PrinterRequests::requestReadSettings);
    if (!choose.isEmpty()) {
        combo->setCurrentText(choose);
        // Qt sends textActivated when a user picks an entry, not when the program calls
        // setCurrentText. The signal is therefore emitted by hand to reach the page as a real
        // choice would.
        emit combo->textActivated(choose);
    }
    QCOMPARE(reads.count(), 0); // shown from the values already read

    // The fields share their key suffixes: for wlan0 the suffix -static-ip becomes wifi-static-ip,
    // otherwise net-static-ip. The lookup uses at(), so a misspelt key throws instead of comparing
    // with an empty text.
    const std::string prefix = shown == QLatin1String("wlan0") ? "wifi" : "net";
    const auto expected = [&keySets, &prefix](const char* suffix) {
        return QString::fromStdString(keySets.networkMap.at(prefix + suffix));
    };
    const auto field = [&page](const char* name) { return findChildWidget<QLineEdit>(&page, name)->text(); };
    QCOMPARE(field("macAddressLineEdit"), expected("-mac"));
    QCOMPARE(field("currentIpAddressLineEdit"), expected("-ip"));
    QCOMPARE(field("currentNetMaskLineEdit"), expected("-subnet"));
    // The set has no current gateway for WiFi, just net-gateway, so this field shows the same
    // address for both interfaces.
    QCOMPARE(field("currentGatewayLineEdit"), QStringLiteral("192.168.77.1"));
    QCOMPARE(field("staticIpAddressLineEdit"), expected("-static-ip"));
    QCOMPARE(field("staticNetMaskLineEdit"), expected("-static-subnet"));
    QCOMPARE(field("staticGatewayLineEdit"), expected("-static-gateway"));
    QCOMPARE(field("nameserver1LineEdit"), expected("-static-nameserver-1"));
    QCOMPARE(field("nameserver2LineEdit"), expected("-static-nameserver-2"));
    // The box stands for static addressing and is thus the opposite of DHCP: checked for WiFi,
    // where wifi-use-dhcp is false, and unchecked for the wired interface.
    QCOMPARE(findChildWidget<QGroupBox>(&page, "staticNetworkGroupBox")->isChecked(), prefix == "wifi");
}

// In the window against the simulated printer: the WiFi interface chosen
// after the read shows the printer's WiFi keys.
void NetworkPageTest::interfaceViewInTheWindow()
{
    // The two DHCP flags are set against each other, so a checked box for static addresses can
    // come from the WiFi keys alone.
    showNetwork({ { "net-interfaces-list", eth0AndWlan0 }, { "wifi-static-ip", "10.1.2.3" },
        { "wifi-static-subnet", "255.255.0.0" }, { "wifi-static-gateway", "10.1.0.1" },
        { "wifi-static-nameserver-1", "10.1.0.2" }, { "wifi-static-nameserver-2", "10.1.0.3" },
        { "wifi-use-dhcp", "false" }, { "net-use-dhcp", "true" } });
    if (QTest::currentTestFailed())
        return;

    auto* combo = widget<QComboBox>("networkInterfaceComboBox");
    QCOMPARE(combo->count(), 2);
    QVERIFY(combo->isEnabled());
    combo->setCurrentText(QStringLiteral("wlan0"));
    emit combo->textActivated(QStringLiteral("wlan0"));
    // No event loop runs between the choice and this line, so a request sent by the choice would
    // still be counted as outstanding.
    QCOMPARE(w.window->requestsOutstanding(), 0); // shown from the values already read

    QCOMPARE(text("macAddressLineEdit"), printer("wifi-mac"));
    QCOMPARE(text("currentIpAddressLineEdit"), printer("wifi-ip"));
    QCOMPARE(text("currentNetMaskLineEdit"), printer("wifi-subnet"));
    // As on the page alone, the current gateway comes from net-gateway even with wlan0 chosen.
    QCOMPARE(text("currentGatewayLineEdit"), printer("net-gateway"));
    QCOMPARE(text("staticIpAddressLineEdit"), QStringLiteral("10.1.2.3"));
    QCOMPARE(text("staticNetMaskLineEdit"), QStringLiteral("255.255.0.0"));
    QCOMPARE(text("staticGatewayLineEdit"), QStringLiteral("10.1.0.1"));
    QCOMPARE(text("nameserver1LineEdit"), QStringLiteral("10.1.0.2"));
    QCOMPARE(text("nameserver2LineEdit"), QStringLiteral("10.1.0.3"));
    QVERIFY(widget<QGroupBox>("staticNetworkGroupBox")->isChecked());
    // The wired and WiFi values differ, so showing the wrong set cannot pass.
    QVERIFY(w.sim().setting("net-mac") != w.sim().setting("wifi-mac"));
    QVERIFY(w.sim().setting("net-ip") != w.sim().setting("wifi-ip"));
}

void NetworkPageTest::visibleNetworks_data()
{
    QTest::addColumn<Settings>("printerSettings");
    QTest::addColumn<QString>("joined");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<bool>("listEnabled");

    // The printer has joined "Workshop" and sees "Front Office" and
    // "Café, Guests"; "Back Room" is hidden.
    QTest::newRow("the joined network is not listed")
        << Settings {} << "Workshop" << QStringList { "Front Office", "Café, Guests" } << true;
    // An empty scan disables the list. The next row differs: its scan holds one network, the
    // joined one, so the list has no rows either but stays enabled.
    QTest::newRow("no visible networks")
        << Settings { { "wifi-networks-list", "" } } << "Workshop" << QStringList {} << false;
    QTest::newRow("only the joined network")
        << Settings { { "wifi-networks-list", "576f726b73686f70" } } << "Workshop" << QStringList {} << true;
    // The names differ in the first byte, 77 for the small w and 57 for the capital one. They are
    // two networks, so just the one that is joined is dropped from the list.
    QTest::newRow("a name that differs in case is listed")
        << Settings { { "wifi-networks-list", "776f726b73686f70,576f726b73686f70" } } << "Workshop"
        << QStringList { "workshop" } << true;
    QTest::newRow("no WiFi capability")
        << Settings { { "id-capability-wifi", "false" }, { "wifi-networks-list", "" } } << "Workshop"
        << QStringList {} << false;
}

void NetworkPageTest::visibleNetworks()
{
    QFETCH(Settings, printerSettings);
    QFETCH(QString, joined);
    QFETCH(QStringList, listed);
    QFETCH(bool, listEnabled);
    showNetwork(printerSettings);
    if (QTest::currentTestFailed())
        return;

    // Taken from the printer and not from a column, because the row without WiFi sets this very
    // key. The joined name is still shown there, but its field and the Disconnect button are off.
    const bool capable = w.sim().setting("id-capability-wifi") == "true";
    QCOMPARE(text("connectedSSIDLineEdit"), joined);
    QCOMPARE(widget<QPushButton>("wifiDisconnectButton")->isEnabled(), capable && !joined.isEmpty());
    QCOMPARE(widget<QLineEdit>("connectedSSIDLineEdit")->isEnabled(), capable && !joined.isEmpty());
    QCOMPARE(listedNetworks(), listed);
    auto* list = widget<QListWidget>("availableSSIDsList");
    // The row keeps the name as raw bytes beside the text it shows. For Café the two differ in
    // length, as the é takes the two bytes c3 a9, and an order is made of bytes.
    for (int row = 0; row < list->count(); ++row)
        QCOMPARE(list->item(row)->data(Qt::UserRole).toByteArray(), list->item(row)->text().toUtf8());
    QCOMPARE(list->isEnabled(), listEnabled);
    // Joining is offered once a network is chosen, and only then.
    QVERIFY(!widget<QPushButton>("wifiConnectButton")->isEnabled());
    QVERIFY(!widget<QLineEdit>("wifiPasswordLineEdit")->isEnabled());
    if (!listed.isEmpty()) {
        // Selecting a row is enough to offer the join; the password field may still be empty,
        // since open networks have none.
        list->setCurrentRow(0);
        QVERIFY(widget<QPushButton>("wifiConnectButton")->isEnabled());
        QVERIFY(widget<QLineEdit>("wifiPasswordLineEdit")->isEnabled());
        QVERIFY(widget<QLabel>("wifiPasswordLabel")->isEnabled());
    }
    QCOMPARE(widget<QGroupBox>("wifiGroupBox")->isEnabled(), capable);
    QCOMPARE(widget<QGroupBox>("wifiGroupBox")->isChecked(), capable);
}

void NetworkPageTest::joinOrders_data()
{
    QTest::addColumn<QString>("network");
    QTest::addColumn<QString>("password");
    // The value expected in wifi-network: the hex of the name, a comma, and the hex of the
    // password.
    QTest::addColumn<QString>("order");
    QTest::newRow("listed network") << "Front Office"
                                    << "reception2024"
                                    << "46726f6e74204f6666696365,726563657074696f6e32303234";
    // The comma inside the name turns into 2c, so the one plain comma left is the separator. With
    // an empty password nothing follows it.
    QTest::newRow("empty password, comma and accent in the name") << "Café, Guests"
                                                                  << ""
                                                                  << "436166c3a92c20477565737473,";
}

void NetworkPageTest::joinOrders()
{
    QFETCH(QString, network);
    QFETCH(QString, password);
    QFETCH(QString, order);
    showNetwork();
    if (QTest::currentTestFailed())
        return;

    selectNetwork(network);
    widget<QLineEdit>("wifiPasswordLineEdit")->setText(password);
    // The printer starts out on Workshop, so joining another network asks first. The answerer must
    // exist before the click inside runWifiProcedure.
    MessageBoxAnswerer yes(QMessageBox::Yes);
    runWifiProcedure("wifiConnectButton");
    if (QTest::currentTestFailed())
        return;
    QVERIFY(yes.answered());

    QCOMPARE(QString::fromStdString(lastSettingsWrite(w.sim())["wifi-network"]), order);
    // The printer joined the network, and the page shows it.
    QCOMPARE(printer("wifi-connection-status"), QStringLiteral("wlan0,ready"));
    QCOMPARE(text("connectedSSIDLineEdit"), network);
    // The lists swap: the network just joined leaves the list and the one given up comes back into
    // it.
    QVERIFY(!listedNetworks().contains(network));
    QVERIFY(listedNetworks().contains(QStringLiteral("Workshop")));
    QVERIFY(widget<QPushButton>("refreshNetworkPushButton")->isEnabled());
    QVERIFY(widget<QPushButton>("wifiDisconnectButton")->isEnabled());
}

void NetworkPageTest::hiddenNetworkDialogs_data()
{
    QTest::addColumn<bool>("giveName");
    QTest::addColumn<bool>("givePassword");
    QTest::addColumn<QString>("order"); // empty: nothing sent
    // A hidden network is ordered with a third part, 68 69 64 64 65 6e, the word hidden. The parts
    // before it are Back Room and quiet-please.
    QTest::newRow("name and password")
        << true << true << "4261636b20526f6f6d,71756965742d706c65617365,68696464656e";
    QTest::newRow("name cancelled") << false << true << "";
    QTest::newRow("password cancelled") << true << false << "";
}

void NetworkPageTest::hiddenNetworkDialogs()
{
    QFETCH(bool, giveName);
    QFETCH(bool, givePassword);
    QFETCH(QString, order);
    showNetwork();
    if (QTest::currentTestFailed())
        return;
    // Connecting is over, so from here on a settings write in the journal can come from the
    // dialogs alone.
    w.sim().clearJournal();

    QStringList labels;
    // Answers the dialogs in the order they appear and notes the label of each input dialog, which
    // later shows how many were opened and in what order. Questions are accepted and not noted.
    std::unique_ptr<QTimer> answering(answerNextModal([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            box->button(QMessageBox::Yes)->click();
            return;
        }
        auto* dialog = qobject_cast<QInputDialog*>(modal);
        if (!dialog) {
            modal->close();
            return;
        }
        labels << dialog->labelText();
        const bool password = dialog->textEchoMode() == QLineEdit::Password;
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Hidden WiFi network"));
        // Each dialog looks at its own column: the masked one at givePassword, the other at
        // giveName. Rejecting stands for the Cancel button.
        if (password ? !givePassword : !giveName) {
            dialog->reject();
            return;
        }
        dialog->setTextValue(password ? QStringLiteral("quiet-please") : QStringLiteral("Back Room"));
        dialog->accept();
    }));
    if (order.isEmpty()) {
        widget<QPushButton>("hiddenWifiButton")->click();
        // The click has returned, so all dialogs are closed; ending the timer here keeps it from
        // touching anything during the checks.
        answering.reset();
        QCOMPARE(w.window->requestsOutstanding(), 0);
        QVERIFY(lastSettingsWrite(w.sim()).empty());
        QVERIFY(widget<QPushButton>("hiddenWifiButton")->isEnabled());
        QVERIFY(!widget<QProgressBar>("wifiProgressBar")->isVisibleTo(w.window.get()));
        // The name is asked for first. Cancelling it must end the sequence after one dialog, while
        // cancelling the password comes after two.
        QCOMPARE(labels.size(), giveName ? 2 : 1);
        return;
    }
    runWifiProcedure("hiddenWifiButton");
    answering.reset();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(labels,
        QStringList({ QStringLiteral("Enter hidden network SSID."),
            QStringLiteral("Enter hidden network password.") }));
    QCOMPARE(QString::fromStdString(lastSettingsWrite(w.sim())["wifi-network"]), order);
    QCOMPARE(text("connectedSSIDLineEdit"), QStringLiteral("Back Room"));
}

void NetworkPageTest::leaveOrder()
{
    showNetwork();
    if (QTest::currentTestFailed())
        return;
    // Makes sure there is a network to leave, so that the empty field at the end is a result of
    // the procedure.
    QCOMPARE(text("connectedSSIDLineEdit"), QStringLiteral("Workshop"));

    MessageBoxAnswerer yes(QMessageBox::Yes);
    runWifiProcedure("wifiDisconnectButton");
    if (QTest::currentTestFailed())
        return;
    QVERIFY(yes.answered());
    QCOMPARE(yes.title, QStringLiteral("Leave WiFi network"));
    QVERIFY2(
        yes.text.startsWith(QStringLiteral("The printer leaves \"Workshop\", the network it is on, and is "
                                           "then on no WiFi network.")),
        qPrintable(yes.text));
    // An order with an empty name and an empty password is a lone comma and means leaving. It is
    // not the same as an empty value, which a plain Save sends to leave the WiFi connection as it
    // is.
    QCOMPARE(QString::fromStdString(lastSettingsWrite(w.sim())["wifi-network"]), QStringLiteral(","));
    QCOMPARE(printer("wifi-connection-status"), QStringLiteral("wlan0,idle"));
    QCOMPARE(text("connectedSSIDLineEdit"), QString());
    QVERIFY(!widget<QPushButton>("wifiDisconnectButton")->isEnabled());
    // Once left, Workshop is an ordinary visible network again and can be chosen from the list.
    QVERIFY(listedNetworks().contains(QStringLiteral("Workshop")));
}

void NetworkPageTest::passwordForgottenAfterTheRequest_data()
{
    QTest::addColumn<bool>("printerDrops");
    QTest::newRow("joined") << false;
    QTest::newRow("printer drops the connection") << true;
}

void NetworkPageTest::passwordForgottenAfterTheRequest()
{
    QFETCH(bool, printerDrops);
    showNetwork();
    if (QTest::currentTestFailed())
        return;
    const QString password = QStringLiteral("reception2024");
    // The same password as it travels in the order: 72 is r, 65 is e, and so on to 34 for the 4.
    // Both forms are searched for, as either would give it away.
    const std::string hexPassword = "726563657074696f6e32303234";

    selectNetwork(QStringLiteral("Front Office"));
    widget<QLineEdit>("wifiPasswordLineEdit")->setText(password);
    QCOMPARE(widget<QLineEdit>("wifiPasswordLineEdit")->echoMode(), QLineEdit::Password);
    waitForAnswers(w); // no heartbeat read may take the fault
    // The fault is set after the wait and right before the click, so that the join request is the
    // one that meets it.
    if (printerDrops)
        w.sim().injectFault(printersim::Fault::DropInText);
    MessageBoxAnswerer yes(QMessageBox::Yes);
    widget<QPushButton>("wifiConnectButton")->click();
    QVERIFY(yes.answered());
    // The field is emptied as soon as the order is sent.
    QCOMPARE(text("wifiPasswordLineEdit"), QString());
    waitForAnswers(w, 60000);

    // In the second row the connection is lost in the middle of an answer, and the password must
    // be gone by then just as after a successful join.
    QCOMPARE(w.window->isConnected(), !printerDrops);
    QCOMPARE(text("wifiPasswordLineEdit"), QString());
    // Goes through the whole key set and not just wifi-network, so a copy left under any other key
    // is found too.
    for (const auto& [key, value] : w.keySets().networkMap) {
        QVERIFY2(value.find(hexPassword) == std::string::npos, key.c_str());
        QVERIFY2(value.find(password.toStdString()) == std::string::npos, key.c_str());
    }
    QVERIFY(!activityLog().contains(password));
    QVERIFY(!activityLog().contains(QString::fromStdString(hexPassword)));
    // The printer did receive it, unless the connection dropped first.
    QCOMPARE(
        lastSettingsWrite(w.sim())["wifi-network"].find(hexPassword) != std::string::npos, !printerDrops);
}

void NetworkPageTest::saveOverEthernetDisconnects_data()
{
    QTest::addColumn<bool>("staticSettings");
    QTest::addColumn<QString>("address"); // put into the IP field for the next connect; empty: the old one
    QTest::addColumn<QString>("question");
    // With a static address the window knows where the printer will be and puts it into the field
    // for the next connect. With DHCP the new address is unknown, so the old one stays and the
    // question says why.
    QTest::newRow("static address") << true << "192.168.77.50"
                                    << "Connect again at 192.168.77.50 afterwards.";
    QTest::newRow("DHCP keeps the address field") << false << ""
                                                  << "The network then gives the printer its address (DHCP)";
}

void NetworkPageTest::saveOverEthernetDisconnects()
{
    QFETCH(bool, staticSettings);
    QFETCH(QString, address);
    QFETCH(QString, question);
    showNetwork();
    if (QTest::currentTestFailed())
        return;
    if (address.isEmpty())
        address = w.printer->address();

    // The address is typed in both rows. With DHCP on it is still saved, as the checks below show,
    // but not used for the next connect.
    widget<QLineEdit>("staticIpAddressLineEdit")->setText(QStringLiteral("192.168.77.50"));
    widget<QGroupBox>("staticNetworkGroupBox")->setChecked(staticSettings);
    MessageBoxAnswerer yes(QMessageBox::Yes);
    widget<QPushButton>("saveNetworkPushButton")->click();
    QVERIFY(yes.answered());
    QVERIFY2(
        yes.text.startsWith(QStringLiteral("This connection ends when the new network settings are sent.")),
        qPrintable(yes.text));
    QVERIFY2(yes.text.contains(question), qPrintable(yes.text));
    // The window drops the connection during the click itself and goes back to the first tab,
    // without waiting for the printer.
    QVERIFY(!w.window->isConnected());
    QCOMPARE(widget<QTabWidget>("mainTabWidget")->currentIndex(), 0);
    QCOMPARE(text("ipLineEdit"), address);

    // The write already sent still reaches the printer.
    waitForAnswers(w);
    // The write goes out before the connection ends, so the journal must hold it although the
    // window is disconnected.
    const Settings written = lastSettingsWrite(w.sim());
    QCOMPARE(written.at("net-static-ip"), std::string("192.168.77.50"));
    QCOMPARE(written.at("net-use-dhcp"), std::string(staticSettings ? "false" : "true"));
    // Save sends wifi-network empty, which orders neither a join nor a leave: the printer is still
    // ready on its network below. A lone comma here would take it off WiFi.
    QCOMPARE(written.at("wifi-network"), std::string());
    QCOMPARE(written.at("wifi-enable"), std::string("true"));
    QCOMPARE(printer("net-static-ip"), QStringLiteral("192.168.77.50"));
    QCOMPARE(printer("net-use-dhcp"), QString::fromLatin1(staticSettings ? "false" : "true"));
    QCOMPARE(printer("wifi-connection-status"), QStringLiteral("wlan0,ready"));
    // The log line depends on the answer to the write, which may be handled a little later than
    // the disconnect, hence the retry.
    QTRY_VERIFY(findLogLine(*w.window, QStringLiteral("The Network settings were saved.")).isValid());
}

void NetworkPageTest::saveOverEthernetAnsweredNoSendsNothing_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("No") << int(QMessageBox::No);
    // NoButton makes the answerer press Enter. The result must equal a click on No, so the default
    // button is the one that keeps the connection.
    QTest::newRow("Enter") << int(QMessageBox::NoButton);
}

void NetworkPageTest::saveOverEthernetAnsweredNoSendsNothing()
{
    QFETCH(int, answer);
    showNetwork();
    if (QTest::currentTestFailed())
        return;
    w.sim().clearJournal();
    widget<QLineEdit>("staticIpAddressLineEdit")->setText(QStringLiteral("192.168.77.50"));
    widget<QGroupBox>("staticNetworkGroupBox")->setChecked(true);
    // The column holds the button as an int, a type QVariant knows, so it is cast back here.
    MessageBoxAnswerer no { QMessageBox::StandardButton(answer) };
    widget<QPushButton>("saveNetworkPushButton")->click();
    QVERIFY(no.answered());
    QCOMPARE(text("ipLineEdit"), w.printer->address());
    QVERIFY(w.window->isConnected());
    QVERIFY(lastSettingsWrite(w.sim()).empty());
    QVERIFY(widget<QPushButton>("saveNetworkPushButton")->isEnabled());
    QCOMPARE(w.window->requestsOutstanding(), 0);
    QCOMPARE(w.keySets().networkMap.at("net-static-ip"), w.sim().setting("net-static-ip"));
}

void NetworkPageTest::saveOverUsbShowsThePrintersAnswer()
{
    if (!Kestrum::FakeUsbTree::worksHere())
        QSKIP("Simulated USB printers cannot be attached on this platform.");
    // Over USB the printer's address may change without ending the
    // connection, so the page stays and shows what the printer kept.
    Kestrum::FakeUsbTree tree;
    printersim::Options options;
    // The simulator talks over a pseudo terminal in place of TCP, and the fake USB tree offers
    // that terminal as the device lp0.
    options.tcp = false;
    options.pty = true;
    printersim::Simulator usbPrinter(options);
    std::string reason;
    QVERIFY2(usbPrinter.start(&reason), reason.c_str());
    tree.addPrinter("lp0", "1-1", KESTRUM_USB_VENDOR_ID, usbPrinter.ptyPath());
    // The window goes before the printer it talks to, however the test ends.
    const auto closeWindowFirst = qScopeGuard([this] { w.window.reset(); });

    // This test builds its window by hand, without openWindow, so the stored settings are cleared
    // before the constructor can read them.
    clearStoredSettings();
    w.window = std::make_unique<Corvanta>();
    child<QCheckBox>(*w.window, "statusCheckBox")->setChecked(true);
    widget<QPushButton>("rescanUsbPushButton")->click();
    // The scan finishes some time after the click, and exactly one printer must be found: the one
    // added to the tree.
    QTRY_COMPARE_WITH_TIMEOUT(widget<QComboBox>("usbComboBox")->count(), 1, 10000);
    widget<QRadioButton>("connectUsbRadioButton")->setChecked(true);
    widget<QPushButton>("connectPushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(w.window->isConnected(), 10000);
    waitForAnswers(w);
    showPage(w, "networkTab");
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(text("staticNetMaskLineEdit"), QStringLiteral("255.255.255.0"));
    widget<QLineEdit>("staticIpAddressLineEdit")->setText(QStringLiteral("192.168.77.60"));
    widget<QLineEdit>("nameserver2LineEdit")->setText(QStringLiteral("192.168.77.2"));
    // Longer than the printer stores: the limit read at connection refuses it
    // before anything is sent.
    widget<QLineEdit>("staticNetMaskLineEdit")->setText(QStringLiteral("255.255.255.000000"));
    // Requests still under way are let through before the journal is cleared, so that it holds
    // just what Save causes.
    waitForAnswers(w);
    usbPrinter.clearJournal();
    widget<QPushButton>("saveNetworkPushButton")->click();
    QVERIFY(lastSettingsWrite(usbPrinter).empty());
    // The limit is 15 bytes, the length of 255.255.255.255. The text typed here has 12 bytes up to
    // the last dot and 6 digits after it, 18 in all.
    QVERIFY(findLogLine(*w.window,
        QStringLiteral("net-static-subnet takes at most 15 bytes of text, not the 18 "
                       "of \"255.255.255.000000\"."))
                .isValid());
    QVERIFY(widget<QPushButton>("saveNetworkPushButton")->isEnabled());

    widget<QLineEdit>("staticNetMaskLineEdit")->setText(QStringLiteral("255.255.255.128"));
    widget<QPushButton>("saveNetworkPushButton")->click();
    // Checked right after the click, while the write is still unanswered: no refresh may be
    // started meanwhile.
    QVERIFY(!widget<QPushButton>("refreshNetworkPushButton")->isEnabled());
    waitForAnswers(w);

    QVERIFY(w.window->isConnected());
    const Settings written = lastSettingsWrite(usbPrinter);
    QCOMPARE(written.at("net-static-ip"), std::string("192.168.77.60"));
    QCOMPARE(written.at("net-static-subnet"), std::string("255.255.255.128"));
    // Compares the number of keys, so a Save that sent just the three edited fields would fail.
    QCOMPARE(written.size(), w.keySets().networkMap.size()); // the whole key set travels
    QCOMPARE(usbPrinter.setting("net-static-ip"), std::string("192.168.77.60"));
    QCOMPARE(usbPrinter.setting("net-static-nameserver-2"), std::string("192.168.77.2"));
    QCOMPARE(usbPrinter.setting("net-static-subnet"), std::string("255.255.255.128"));
    // The fields are compared after the answer has been handled, so they show what came back and
    // the connection has outlived the change of address.
    QCOMPARE(text("staticIpAddressLineEdit"), QStringLiteral("192.168.77.60"));
    QCOMPARE(text("staticNetMaskLineEdit"), QStringLiteral("255.255.255.128"));
    QVERIFY(widget<QPushButton>("saveNetworkPushButton")->isEnabled());
}

void NetworkPageTest::wifiCapabilityWaitsForTheIdentityRead()
{
    KeySets sets;
    FakePageHost host;
    NetworkPage page(sets, host, *host.requests);
    auto* wifi = page.findChild<QGroupBox*>(QStringLiteral("wifiGroupBox"));

    sets.identityMap["id-capability-wifi"] = "false";
    page.updateNetworkTabFromMap();
    // A finished read that says false: the group stays off. The two steps below use true and
    // differ from one another just in whether the set is being read.
    QVERIFY(!wifi->isEnabled());

    // While an identity read is out the worker writes the set: what it
    // holds then is no answer yet.
    sets.identityMap["id-capability-wifi"] = "true";
    host.keySetsOut.insert(&sets.identityMap);
    page.updateNetworkTabFromMap();
    QVERIFY(!wifi->isEnabled());

    // The value itself is not touched again: taking the set off the list must be enough for the
    // same true to count.
    host.keySetsOut.clear();
    page.updateNetworkTabFromMap();
    QVERIFY(wifi->isEnabled());
}

void NetworkPageTest::connectNeedsASelectedNetwork()
{
    KeySets sets;
    FakePageHost host;
    NetworkPage page(sets, host, *host.requests);
    sets.identityMap["id-capability-wifi"] = "true";
    sets.networkMap["wifi-enable"] = "true";
    // Builds the scan as the printer would send it, each name in hex with a comma between them,
    // which gives the two rows expected below.
    sets.networkMap["wifi-networks-list"]
        = (QByteArray("Harbour").toHex() + ',' + QByteArray("Lighthouse").toHex()).toStdString();
    auto* connectButton = page.findChild<QPushButton*>(QStringLiteral("wifiConnectButton"));
    auto* list = page.findChild<QListWidget*>(QStringLiteral("availableSSIDsList"));

    // Called directly, as the window would do after a read, so the page fills its list without any
    // printer.
    page.settingsRequestCompleted();
    QCOMPARE(list->count(), 2);
    QVERIFY(!connectButton->isEnabled());

    list->setCurrentRow(1);
    QVERIFY(connectButton->isEnabled());
    // Taking the selection away must switch the button off again, not just leave it as the last
    // choice set it.
    list->clearSelection();
    QVERIFY(!connectButton->isEnabled());

    // A refresh lists the networks anew, with none chosen.
    list->setCurrentRow(0);
    // The row chosen just before must not survive the refill, because the same row number may then
    // mean another network.
    page.settingsRequestCompleted();
    QVERIFY(!connectButton->isEnabled());
}

// The static address fields of eth0, by the key they are saved under.
const std::map<QString, const char*> eth0Fields = { { "net-static-ip", "staticIpAddressLineEdit" },
    { "net-static-nameserver-1", "nameserver1LineEdit" },
    { "net-static-nameserver-2", "nameserver2LineEdit" }, { "net-static-gateway", "staticGatewayLineEdit" },
    { "net-static-subnet", "staticNetMaskLineEdit" } };

void NetworkPageTest::refusedSaveSendsNothing_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("maxLength"); // the case's limit, which the printer must have told the window
    QTest::addColumn<QString>("refusal");
    // The refused values come from a shared table of cases. Keys that have no static address field
    // for eth0 are passed over, since they cannot be typed on this page.
    for (const QJsonValue entry : operationCases("setting_change", "refused")) {
        const QJsonObject testCase = entry.toObject();
        const QString key = testCase.value("key").toString();
        if (!eth0Fields.count(key))
            continue;
        const QString value = QString::fromStdString(caseSettingValue(testCase));
        // The value goes into the row name as hex of its UTF-8 bytes, so blanks, control
        // characters or an empty text still give a printable name.
        QTest::addRow("%s=%s", qPrintable(key), value.toUtf8().toHex().constData())
            << key << value << testCase.value("limits").toObject().value("maxLength").toString()
            << testCase.value("refusal").toString();
    }
}

// Saving over Ethernet would also end the connection: a refused Save must not.
void NetworkPageTest::refusedSaveSendsNothing()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, maxLength);
    QFETCH(QString, refusal);
    showNetwork();
    if (QTest::currentTestFailed())
        return;
    // Confirms that the limit the case is written for is the one this printer reported, as
    // otherwise the refusal could have another cause.
    QCOMPARE(QString::fromStdString(w.keySets().limitsMap.at(key.toStdString()).maxLength), maxLength);
    const std::string lastRead = w.keySets().networkMap.at(key.toStdString());
    // A valid change is made beside the refused one. If Save took over the fields one by one
    // before checking them all, this address would show up in the key set. When the case is about
    // net-static-ip itself, the next line replaces it.
    widget<QLineEdit>("staticIpAddressLineEdit")->setText(QStringLiteral("192.168.77.50"));
    widget<QLineEdit>(eth0Fields.at(key))->setText(value);
    waitForAnswers(w);
    w.sim().clearJournal();

    widget<QPushButton>("saveNetworkPushButton")->click();

    // The whole log is printed if the expected refusal is missing, which shows what the window
    // said in its place.
    QVERIFY2(findLogLine(*w.window, refusal).isValid(), qPrintable(activityLog()));
    checkNothingSent();
    QCOMPARE(text("ipLineEdit"), w.printer->address());
    // The key set still holds what the printer has, so another interface
    // shown from it shows the printer's values.
    QCOMPARE(w.keySets().networkMap.at(key.toStdString()), lastRead);
    QCOMPARE(w.keySets().networkMap.at("net-static-ip"), w.sim().setting("net-static-ip"));
}

void NetworkPageTest::refusedJoinSendsNothing_data()
{
    QTest::addColumn<QString>("network");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("refusal");
    // Takes its rows from the shared cases of refused joins, so the window is held to the same
    // texts as the other users of that table.
    for (const QJsonValue entry : operationCases("wifi_join", "refused")) {
        const QJsonObject testCase = entry.toObject();
        // A password field always holds a text; only the tool can be given none.
        if (testCase.value("password").isNull())
            continue;
        // The row is named after the network and the length of the password, as the length tells
        // the cases apart without printing the password.
        QTest::addRow("%s, %d characters", qPrintable(testCase.value("network").toString()),
            int(testCase.value("password").toString().size()))
            << testCase.value("network").toString() << testCase.value("password").toString()
            << testCase.value("refusal").toString();
    }
}

// A listed network is chosen in the list; the joined one is not listed, so it
// is typed as a hidden network: the password rule holds for both.
void NetworkPageTest::refusedJoinSendsNothing()
{
    QFETCH(QString, network);
    QFETCH(QString, password);
    QFETCH(QString, refusal);
    showNetwork();
    if (QTest::currentTestFailed())
        return;
    waitForAnswers(w);
    w.sim().clearJournal();

    if (listedNetworks().contains(network)) {
        selectNetwork(network);
        widget<QLineEdit>("wifiPasswordLineEdit")->setText(password);
        widget<QPushButton>("wifiConnectButton")->click();
        // The refusal comes during the click and leaves the network selected, so the user can
        // correct the password and press Connect again.
        QVERIFY(widget<QPushButton>("wifiConnectButton")->isEnabled());
    } else {
        joinHidden(network, password);
    }

    QVERIFY2(findLogLine(*w.window, refusal).isValid(), qPrintable(activityLog()));
    checkNothingSent();
    // The printer must still be on the network it had: a refused join may not make it leave first.
    QCOMPARE(printer("wifi-connection-status"), QStringLiteral("wlan0,ready"));
    QCOMPARE(text("connectedSSIDLineEdit"), QStringLiteral("Workshop"));
}

void NetworkPageTest::joiningAnotherNetworkAsksFirst_data()
{
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<int>("answer"); // QMessageBox::NoButton: Enter
    QTest::addColumn<QString>("network");
    // Makes four rows, a listed and a hidden network with No and with Enter each. The hidden ones
    // go through the dialogs, the listed ones through the list.
    for (const bool hidden : { false, true }) {
        const char* network = hidden ? "Back Room" : "Front Office";
        QTest::addRow("%s, No", network) << hidden << int(QMessageBox::No) << network;
        QTest::addRow("%s, Enter", network) << hidden << int(QMessageBox::NoButton) << network;
    }
}

// A wrong password leaves the printer on no network at all: the user is told
// before it leaves the one it is on, and Enter keeps it there.
void NetworkPageTest::joiningAnotherNetworkAsksFirst()
{
    QFETCH(bool, hidden);
    QFETCH(int, answer);
    QFETCH(QString, network);
    showNetwork();
    if (QTest::currentTestFailed())
        return;
    waitForAnswers(w);
    w.sim().clearJournal();

    QString question;
    if (hidden) {
        // The password is acceptable in both branches, so the question is reached and nothing but
        // the answer to it can stop the join.
        joinHidden(network, QStringLiteral("quiet-please"), QMessageBox::StandardButton(answer));
        // joinHidden answers the question itself and leaves its text in questionText; the other
        // branch reads it from its own answerer.
        question = questionText;
    } else {
        selectNetwork(network);
        widget<QLineEdit>("wifiPasswordLineEdit")->setText(QStringLiteral("reception2024"));
        MessageBoxAnswerer answerer { QMessageBox::StandardButton(answer) };
        widget<QPushButton>("wifiConnectButton")->click();
        QVERIFY(answerer.answered());
        question = answerer.text;
    }
    QVERIFY2(
        question.contains(QStringLiteral("The printer leaves \"Workshop\", the network it is on, to join "
                                         "\"%1\". If it cannot join (a wrong password, say), it is left "
                                         "on no WiFi network.")
                              .arg(network)),
        qPrintable(question));
    // Neither No nor Enter may send anything, and the printer must remain ready on Workshop, as
    // the next two checks confirm.
    checkNothingSent();
    QCOMPARE(printer("wifi-connection-status"), QStringLiteral("wlan0,ready"));
    QCOMPARE(text("connectedSSIDLineEdit"), QStringLiteral("Workshop"));
}

void NetworkPageTest::joinOutsideTheScanIsAsked_data()
{
    QTest::addColumn<bool>("join");
    QTest::newRow("declined") << false;
    QTest::newRow("accepted") << true;
}

// The list on the page is from the last read; the key set may meanwhile hold
// a newer scan (a read that completed while another page was shown).
void NetworkPageTest::joinOutsideTheScanIsAsked()
{
    QFETCH(bool, join);
    showNetwork();
    if (QTest::currentTestFailed())
        return;
    waitForAnswers(w);
    w.sim().clearJournal();
    selectNetwork(QStringLiteral("Front Office"));
    widget<QLineEdit>("wifiPasswordLineEdit")->setText(QStringLiteral("reception2024"));
    // Written straight into the key set after the network was selected. The page is not told, so
    // its list still offers Front Office while the newest scan holds Workshop alone.
    w.keySets().networkMap["wifi-networks-list"] = QByteArray("Workshop").toHex().toStdString();

    MessageBoxAnswerer answer(join ? QMessageBox::Yes : QMessageBox::No);
    widget<QPushButton>("wifiConnectButton")->click();
    QVERIFY(answer.answered());
    // Checks how the question begins: a warning that the network may not be there, on top of the
    // loss of the current one.
    QVERIFY2(answer.text.startsWith(QStringLiteral("\"Front Office\" was not in the printer's last scan: the "
                                                   "printer leaves its current network before it looks for "
                                                   "this one.")),
        qPrintable(answer.text));
    if (!join) {
        checkNothingSent();
        QCOMPARE(text("connectedSSIDLineEdit"), QStringLiteral("Workshop"));
        return;
    }
    waitForAnswers(w, 60000);
    // Having accepted, the user gets an ordinary join: name and password in hex, without the third
    // part that marks a hidden network.
    QCOMPARE(QString::fromStdString(lastSettingsWrite(w.sim())["wifi-network"]),
        QStringLiteral("46726f6e74204f6666696365,726563657074696f6e32303234"));
    QCOMPARE(text("connectedSSIDLineEdit"), QStringLiteral("Front Office"));
}

void NetworkPageTest::failedJoinTellsWhy_data()
{
    QTest::addColumn<QString>("network");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("failure");
    // The network exists and is in the list, but the password is not the one the printer's network
    // expects, so the join fails at the password step.
    QTest::newRow("wrong password") << "Front Office" << false << "not-the-password"
                                    << "The printer could not join the WiFi network: the network refused the "
                                       "password. Check the password and try again.";
    // Cellar is not among the networks the simulator knows. It is typed in as hidden, because a
    // name that is not in the list cannot be selected.
    QTest::newRow("hidden network out of range")
        << "Cellar" << true << "quiet-please"
        << "The printer could not join the WiFi network: it found no network of that name. Check the name (a "
           "hidden network is joined with \"hidden\") and that the network is in range.";
}

// The printer gives up at once; the window says why, not that time ran out.
void NetworkPageTest::failedJoinTellsWhy()
{
    QFETCH(QString, network);
    QFETCH(bool, hidden);
    QFETCH(QString, password);
    QFETCH(QString, failure);
    showNetwork();
    if (QTest::currentTestFailed())
        return;

    if (hidden) {
        // joinHidden accepts the question about leaving Workshop by default, as the answerer does
        // in the other branch, so both rows get as far as the printer.
        joinHidden(network, password);
    } else {
        selectNetwork(network);
        widget<QLineEdit>("wifiPasswordLineEdit")->setText(password);
        MessageBoxAnswerer yes(QMessageBox::Yes);
        widget<QPushButton>("wifiConnectButton")->click();
        QVERIFY(yes.answered());
    }
    // The wait ends when the worker reports back; the minute is an upper bound and not the time a
    // failed join takes.
    waitForAnswers(w, 60000);

    QVERIFY2(findLogLine(*w.window, failure).isValid(), qPrintable(activityLog()));
    // The printer's own failure ended the wait, not the time limit.
    QVERIFY(!activityLog().contains(QStringLiteral("WiFi timed out.")));
    QVERIFY(!widget<QProgressBar>("wifiProgressBar")->isVisibleTo(w.window.get()));
    QVERIFY(widget<QPushButton>("refreshNetworkPushButton")->isEnabled());
    // The printer had left Workshop before it tried the new network, so after the failure it is on
    // none and the field is empty.
    QCOMPARE(text("connectedSSIDLineEdit"), QString());
}

// Provides main with a QApplication, which the widgets need. The moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(NetworkPageTest)
#include "network_page_test.moc"
