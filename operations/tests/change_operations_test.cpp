// The setting change, restore and WiFi join operations over their tables of
// cases; the setting change and join tables are the ones the window's pages
// and the tool are tested with too.
#include "restore_operation.h"
#include "setting_change_operation.h"
#include "wifi_join_operation.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// Stops the whole run through qFatal() when the table cannot be opened, so a missing file cannot
// pass as a table without cases. The root must be a JSON object: object() returns an empty one for
// anything else, and the data functions would then add no rows.
QJsonObject casesFile(const char* name)
{
    // CASES_FOLDER has to be a string literal, because it is joined to "/" by the compiler.
    QFile file(QStringLiteral(CASES_FOLDER "/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", name);
    return QJsonDocument::fromJson(file.readAll()).object();
}

// A case gives its value either as text or, under "valueHex", as hex digits for bytes that JSON
// text cannot carry; "4142" gives the two bytes "AB". The hex form wins when both are present.
std::string valueOf(const QJsonObject& testCase)
{
    if (testCase.contains("valueHex"))
        return QByteArray::fromHex(testCase.value("valueHex").toString().toLatin1()).toStdString();
    return testCase.value("value").toString().toStdString();
}

// Builds a store with at most one entry, under the case's own key. All three limits stay strings,
// and one that the case leaves out becomes an empty string.
Kestrum::KeyLimitStore limitsOf(const QJsonObject& testCase)
{
    Kestrum::KeyLimitStore limits;
    const QJsonObject limit = testCase.value("limits").toObject();
    // Only an explicit null means that the key has no limits. A case without "limits" yields an
    // undefined value, which is not null, and so gets an entry of three empty strings.
    if (!testCase.value("limits").isNull())
        limits[testCase.value("key").toString().toStdString()]
            = { limit.value("min").toString().toStdString(), limit.value("max").toString().toStdString(),
                  limit.value("maxLength").toString().toStdString() };
    return limits;
}

// Builds the facts from printer keys through printerFactsFrom() instead of filling the struct by
// hand. An empty serial is still passed as a key, which is how the restore rows express a printer
// whose serial is unknown.
PrinterFacts facts(const std::string& model, const std::string& serial, Kestrum::KeyLimitStore limits = {})
{
    return printerFactsFrom({ { "id-model-name", model }, { "id-printer-serial", serial } }, limits);
}

} // namespace

// Each slot ending in _data supplies the rows for the slot of the same name. The tests only
// prepare operations and examine the result: the refusal is compared first, and the request is
// read only once ready() holds.
class ChangeOperationsTest : public QObject {
    Q_OBJECT

private slots:
    // Both lists share the same columns. An accepted case needs no "refusal" entry, since a
    // missing one reads as an empty string, which is what an accepted change is expected to
    // return.
    void settingChange_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("refusal");
        const QJsonObject cases = casesFile("setting_change.json");
        for (const char* kind : { "refused", "accepted" }) {
            for (const QJsonValue entry : cases.value(kind).toArray()) {
                const QJsonObject testCase = entry.toObject();
                const std::string value = valueOf(testCase);
                // The value goes into the row name as hex, because it may hold bytes that would
                // not print.
                QTest::addRow("%s %s=%s", kind, qPrintable(testCase.value("key").toString()),
                    QByteArray::fromStdString(value).toHex().constData())
                    << testCase.value("key").toString() << QByteArray::fromStdString(value)
                    << testCase.value("refusal").toString();
            }
        }
    }

    void settingChange()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, value);
        QFETCH(QString, refusal);
        const QJsonObject cases = casesFile("setting_change.json");
        // The row does not carry its limits, so they are looked up again by key. The last entry
        // with this key wins, so all entries for one key in the table must state the same limits.
        Kestrum::KeyLimitStore limits;
        for (const char* kind : { "refused", "accepted" })
            for (const QJsonValue entry : cases.value(kind).toArray())
                if (entry.toObject().value("key").toString() == key)
                    limits = limitsOf(entry.toObject());
        // The offending value among others the printer would take.
        const Kestrum::KeyValStore changes
            = { { key.toStdString(), value.toStdString() }, { "operation-clean-from-rear", "true" } };
        // The model and serial are arbitrary here; the limits are the part of the facts that
        // varies between rows.
        const PreparedSettingChange prepared = prepareSettingChange(changes, facts("KV718", "S1", limits));
        QCOMPARE(prepared.refusal, refusal);
        // An accepted change must come back whole, with both keys and the values untouched.
        if (prepared.ready())
            QCOMPARE(prepared.request, changes);
    }

    // Covers the match between backup and printer, the choice to include network settings, and the
    // limit check. "written" lists the keys that should reach the printer and is empty for a
    // refused row.
    void restore_data()
    {
        QTest::addColumn<QString>("backupSerial");
        QTest::addColumn<QString>("printerSerial");
        QTest::addColumn<bool>("otherPrinter");
        QTest::addColumn<bool>("network");
        QTest::addColumn<QString>("power");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QStringList>("written");

        // Both models are KV718, so the serials alone make this another printer.
        const QString otherPrinter
            = "The backup was taken from KV718 (serial B-2), not from the connected KV718 "
              "(serial A-1); restoring it would copy that printer's settings onto this "
              "one. Add --other-printer if that is what you want.";
        // Both lists are in alphabetical order, because restore() compares the keys in the order
        // in which the prepared settings yield them.
        const QStringList withoutNetwork = { "delta-print-power", "wifi-enable" };
        const QStringList everything
            = { "delta-print-power", "net-static-ip", "net-use-dhcp", "wifi-enable", "wifi-static-gateway" };
        QTest::newRow("its own printer") << "A-1"
                                         << "A-1" << false << false << "3"
                                         << "" << withoutNetwork;
        QTest::newRow("its own printer, network too") << "A-1"
                                                      << "A-1" << false << true << "3"
                                                      << "" << everything;
        QTest::newRow("another printer") << "B-2"
                                         << "A-1" << false << false << "3" << otherPrinter << QStringList();
        // Asking for the network settings does not lift the refusal; only otherPrinter does.
        QTest::newRow("another printer, network asked for")
            << "B-2"
            << "A-1" << false << true << "3" << otherPrinter << QStringList();
        QTest::newRow("another printer, meant") << "B-2"
                                                << "A-1" << true << false << "3"
                                                << "" << withoutNetwork;
        // With no printer serial to compare, a mismatch cannot be shown, so nothing is refused.
        QTest::newRow("printer serial unknown") << "B-2"
                                                << "" << false << false << "3"
                                                << "" << withoutNetwork;
        // The reverse of the row above: the printer's serial is known but the backup has none, and
        // that is refused until otherPrinter is set.
        QTest::newRow("backup names no printer")
            << ""
            << "A-1" << false << false << "3"
            << "The backup does not name the printer it was taken from, so it cannot be matched with the "
               "connected KV718 (serial A-1). Add --other-printer to restore it anyway."
            << QStringList();
        QTest::newRow("backup names no printer, meant") << ""
                                                        << "A-1" << true << false << "3"
                                                        << "" << withoutNetwork;
        // The serials match, so the refusal can only come from the limit: 99 lies outside -10 to
        // 10.
        QTest::newRow("value outside the limits")
            << "A-1"
            << "A-1" << false << false << "99"
            << "The backup cannot be restored: delta-print-power takes a whole number from -10 to 10, not "
               "\"99\"."
            << QStringList();
    }

    void restore()
    {
        QFETCH(QString, backupSerial);
        QFETCH(QString, printerSerial);
        QFETCH(bool, otherPrinter);
        QFETCH(bool, network);
        QFETCH(QString, power);
        QFETCH(QString, refusal);
        QFETCH(QStringList, written);

        // Three of the five settings count as network settings: net-static-ip, net-use-dhcp and
        // wifi-static-gateway. wifi-enable does not, so it is restored in either case.
        const BackupContents backup { "KV718", backupSerial.toStdString(),
            { { "delta-print-power", power.toStdString() }, { "net-static-ip", "10.0.0.9" },
                { "net-use-dhcp", "false" }, { "wifi-static-gateway", "10.0.0.1" },
                { "wifi-enable", "true" } } };
        // Chosen so that each kind of difference occurs: net-static-ip and wifi-enable equal the
        // backup, the power and net-use-dhcp differ, and wifi-static-gateway is absent.
        const Kestrum::KeyValStore current = { { "delta-print-power", "2" }, { "net-static-ip", "10.0.0.9" },
            { "net-use-dhcp", "true" }, { "wifi-enable", "true" } };
        const auto prepared = prepareRestore(backup, current,
            facts("KV718", printerSerial.toStdString(), { { "delta-print-power", { "-10", "10", "" } } }),
            { otherPrinter, network });
        QCOMPARE(prepared.refusal, refusal);
        QStringList keys;
        for (const auto& entry : prepared.request.settings)
            keys << QString::fromStdString(entry.first);
        QCOMPARE(keys, written);
        if (!prepared.ready())
            return;
        // All three network settings count as left out, even net-static-ip, which already has the
        // backup's value.
        QCOMPARE(int(prepared.request.networkLeftOut.size()), network ? 0 : 3);
        // The dry run lists only what differs from the printer, with both values.
        QStringList changes;
        for (const RestoreChange& change : prepared.request.changes)
            changes << QString::fromStdString(change.key + ":" + change.current + "->" + change.restored);
        // The power goes from 2 to 3 in every accepted row. The gateway has no current value, so
        // its left side is empty; net-static-ip and wifi-enable are equal and must not appear.
        QStringList expected = { "delta-print-power:2->3" };
        if (network)
            expected << "net-use-dhcp:true->false"
                     << "wifi-static-gateway:->10.0.0.1";
        QCOMPARE(changes, expected);
    }

    void wifiJoin_data()
    {
        QTest::addColumn<QString>("network");
        // Kept as a JSON value so that null (no password given) stays distinct from an empty
        // string.
        QTest::addColumn<QJsonValue>("password");
        QTest::addColumn<QString>("refusal");
        const QJsonObject cases = casesFile("wifi_join.json");
        for (const char* kind : { "refused", "accepted" }) {
            int row = 0;
            for (const QJsonValue entry : cases.value(kind).toArray()) {
                const QJsonObject testCase = entry.toObject();
                // Rows are numbered from 1 within each list, so a failing row can be found by
                // counting entries in the table.
                QTest::addRow("%s %d", kind, ++row)
                    << testCase.value("network").toString() << testCase.value("password")
                    << testCase.value("refusal").toString();
            }
        }
    }

    void wifiJoin()
    {
        QFETCH(QString, network);
        QFETCH(QJsonValue, password);
        QFETCH(QString, refusal);
        WifiJoinInput input;
        input.network = network.toStdString();
        // A null password leaves the field as WifiJoinInput initialises it, whereas "" sets an
        // empty password.
        if (!password.isNull())
            input.password = password.toString().toStdString();
        // Every accepted network in the table must be listed here, or the missing-from-scan
        // warning would break the check for no warnings below. One name holds a comma and a
        // non-ASCII letter.
        input.lastScan = QStringList { "Workshop", "Front Office", "Café, Guests" };
        const auto prepared = prepareWifiJoin(input);
        QCOMPARE(prepared.refusal, refusal);
        if (!prepared.ready())
            return;
        QVERIFY(prepared.warnings.isEmpty());
        // The order is the network's UTF-8 bytes in hex, a comma, then the password in hex. Hex
        // keeps a comma inside a name apart from the separator: "Workshop" becomes
        // 576f726b73686f70. Without a password the order ends at the comma.
        QCOMPARE(QString::fromStdString(prepared.request.order),
            QString::fromLatin1(network.toUtf8().toHex() + "," + password.toString().toUtf8().toHex()));
    }

    // Two independent warnings are covered: the network was missing from the last scan, and the
    // printer has to leave the network it is on. A hidden network never gets the first, and with
    // both the scan warning comes first.
    void wifiJoinWarnings_data()
    {
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<QStringList>("scan"); // empty: no scan read
        QTest::addColumn<QString>("joined"); // the network the printer is on; empty: none
        QTest::addColumn<QStringList>("warnings");
        const QString notScanned = "\"Back Room\" was not in the printer's last scan: the printer leaves its "
                                   "current network before it looks for this one.";
        const QString leaves
            = "The printer leaves \"Workshop\", the network it is on, to join \"Back Room\". "
              "If it cannot join (a wrong password, say), it is left on no WiFi network.";
        const QStringList scanned = { "Workshop", "Back Room" };
        const QStringList otherNetworks = { "Workshop" };
        QTest::newRow("not in the scan") << false << otherNetworks << "" << QStringList { notScanned };
        QTest::newRow("hidden: never in a scan") << true << otherNetworks << "" << QStringList();
        QTest::newRow("no scan read") << false << QStringList() << "" << QStringList();
        QTest::newRow("in the scan, on another network")
            << false << scanned << "Workshop" << QStringList { leaves };
        QTest::newRow("hidden, on another network")
            << true << otherNetworks << "Workshop" << QStringList { leaves };
        QTest::newRow("not in the scan, on another network")
            << false << otherNetworks << "Workshop" << QStringList { notScanned, leaves };
    }

    void wifiJoinWarnings()
    {
        QFETCH(bool, hidden);
        QFETCH(QStringList, scan);
        QFETCH(QString, joined);
        QFETCH(QStringList, warnings);
        // Filled by position: network, password, hidden, then secured, which stays unknown here.
        // The scan and the joined network are set below.
        WifiJoinInput input { "Back Room", std::string("quiet-please"), hidden, std::nullopt, std::nullopt,
            std::nullopt };
        // An empty list leaves lastScan unset, meaning that no scan was read, so no network can be
        // reported as missing from it.
        if (!scan.isEmpty())
            input.lastScan = scan;
        input.joined = joined.toStdString();
        const auto prepared = prepareWifiJoin(input);
        QVERIFY(prepared.ready());
        QCOMPARE(prepared.warnings, warnings);
        // A hidden network adds a further comma-separated field at the end of the order; a visible
        // one must not have it.
        QCOMPARE(QString::fromStdString(prepared.request.order).endsWith(",68696464656e"), hidden);
    }

    void wifiLeave_data()
    {
        QTest::addColumn<QString>("joined");
        QTest::addColumn<QStringList>("warnings");
        QTest::newRow("on a network")
            << "Workshop"
            << QStringList { "The printer leaves \"Workshop\", the network it is on, "
                             "and is then on no WiFi network." };
        QTest::newRow("on none") << "" << QStringList();
    }

    // The network being left affects only the warning. The order is a bare comma either way: the
    // form of a join with both network and password empty.
    void wifiLeave()
    {
        QFETCH(QString, joined);
        QFETCH(QStringList, warnings);
        const auto prepared = prepareWifiLeave(joined.toStdString());
        QVERIFY(prepared.ready());
        QCOMPARE(prepared.warnings, warnings);
        QCOMPARE(prepared.request.order, std::string(","));
    }

    // The same input is prepared twice with only "secured" changed, so that field alone decides
    // whether an empty password is refused or accepted as an open join.
    void wifiJoinOfAKnownOpenOrSecuredNetwork()
    {
        // An empty password for a network known to be secured is no open join.
        WifiJoinInput input { "Workshop", std::string(), false, true, std::nullopt, std::nullopt };
        QCOMPARE(prepareWifiJoin(input).refusal,
            QString("The password for \"Workshop\" has 0 characters; a secured WiFi network takes 8 to 63."));
        input.secured = false;
        QVERIFY(prepareWifiJoin(input).ready());
    }
};

// Runs without a GUI. The include that follows brings in the meta-object code for the class
// declared in this source file, which would not link without it.
QTEST_GUILESS_MAIN(ChangeOperationsTest)
#include "change_operations_test.moc"
