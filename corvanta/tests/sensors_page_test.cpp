#include "fake_page_host.h"
#include "maintenance/sensors_page.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

// A signal spy keeps arguments as QVariants, and value<>() can hand this pointer back only for a
// declared type.
Q_DECLARE_METATYPE(Kestrum::KeyValStore*)

class SensorsPageTest : public QObject {
    Q_OBJECT

    KeySets keySets;
    FakePageHost host;
    // Declared after the key sets and the host it was built on, so it is destroyed before them.
    std::unique_ptr<SensorsPage> page;

    QLineEdit* edit(const char* name)
    {
        auto* widget = page->findChild<QLineEdit*>(name);
        // Stops the run with the name of the missing widget, so callers can use the result without
        // a null check.
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }
    QColor baseOf(const char* name) { return edit(name)->palette().color(QPalette::Base); }

private slots:
    void initTestCase() { qRegisterMetaType<Kestrum::KeyValStore*>(); }

    void init()
    {
        keySets = KeySets();
        host = FakePageHost();
        page = std::make_unique<SensorsPage>(keySets, host, *host.requests);
        // isVisible() is false for every child of a hidden widget, so the board type test needs
        // the page shown.
        page->show();
    }

    void cleanup() { page.reset(); }

    void rootIsTheTab() { QCOMPARE(page->objectName(), QString("sensorsTab")); }

    void readSensorsPassesTheSensorsKeySet()
    {
        QSignalSpy reads(host.requests.get(), &PrinterRequests::requestReadSettings);
        page->readSensors();
        QCOMPARE(reads.count(), 1);
        // Compares addresses: the request must carry the page's own sensors set, not a copy or
        // another set.
        QCOMPARE(reads.first().at(1).value<Kestrum::KeyValStore*>(), &keySets.sensorsMap);
    }

    void optoStates_data()
    {
        // Only the exact text "true" means blocked; "TRUE" and "1" count as clear. Each of the two
        // states has one colour per theme.
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("true, light") << "true" << false << "blocked" << QColor(Qt::gray);
        QTest::newRow("true, dark") << "true" << true << "blocked" << QColor(42, 130, 218);
        QTest::newRow("TRUE, light") << "TRUE" << false << "clear" << QColor(Qt::white);
        QTest::newRow("TRUE, dark") << "TRUE" << true << "clear" << QColor(42, 42, 42);
        QTest::newRow("1, light") << "1" << false << "clear" << QColor(Qt::white);
        QTest::newRow("false, dark") << "false" << true << "clear" << QColor(42, 42, 42);
    }

    void optoStates()
    {
        QFETCH(QString, value);
        QFETCH(bool, dark);
        QFETCH(QString, text);
        QFETCH(QColor, colour);
        host.dark = dark;
        // Every opto sensor, hidden ones included, follows the same rule.
        const std::pair<const char*, const char*> optos[] = { { "sensor-opto-enc-in",
                                                                  "sensorOptoEncInLineEdit" },
            { "sensor-opto-enc-out", "sensorOptoEncOutLineEdit" },
            { "sensor-opto-front", "sensorOptoFrontLineEdit" },
            { "sensor-opto-mid", "sensorOptoMidLineEdit" }, { "sensor-opto-rear", "sensorOptoRearLineEdit" },
            { "sensor-opto-lid", "sensorOptoLidLineEdit" }, { "sensor-opto-flip", "sensorOptoFlipLineEdit" },
            { "sensor-opto-cam", "sensorOptoCamLineEdit" }, { "sensor-opto-hopper", "hopperOptoLineEdit" },
            { "sensor-opto-exit", "exitSlotOptoLineEdit" } };
        for (const auto& [key, name] : optos)
            keySets.sensorsMap[key] = value.toStdString();
        page->updateSensorsTabFromMap();
        for (const auto& [key, name] : optos) {
            QCOMPARE(edit(name)->text(), text);
            QCOMPARE(baseOf(name), colour);
        }
    }

    void aThemeSwitchRecoloursAtTheNextUpdate()
    {
        keySets.sensorsMap["sensor-opto-lid"] = "true";
        page->updateSensorsTabFromMap();
        QCOMPARE(baseOf("sensorOptoLidLineEdit"), QColor(Qt::gray));
        // The sensor value stays "true", so the second colour can only come from asking the host
        // for the theme again.
        host.dark = true;
        page->updateSensorsTabFromMap();
        QCOMPARE(baseOf("sensorOptoLidLineEdit"), QColor(42, 130, 218));
    }

    void boardTypeShowsTheHopperAndExitSensors_data()
    {
        QTest::addColumn<QString>("boardType"); // "<none>": missing
        QTest::addColumn<bool>("shown");
        QTest::newRow("5") << "5" << true;
        QTest::newRow("6") << "6" << true;
        QTest::newRow("4") << "4" << false;
        QTest::newRow("missing") << "<none>" << false;
    }

    void boardTypeShowsTheHopperAndExitSensors()
    {
        QFETCH(QString, boardType);
        QFETCH(bool, shown);
        // Start from the opposite state so that a page doing nothing fails.
        page->showHopperSensors(!shown);
        // The missing row leaves the key out altogether instead of storing an empty text.
        if (boardType != "<none>")
            keySets.sensorsMap["id-board-type"] = boardType.toStdString();
        page->updateSensorsTabFromMap();
        for (const char* name : { "hopperAndExitLine", "hopperOptoLabel", "hopperOptoLineEdit",
                 "exitSlotLabel", "exitSlotOptoLineEdit" }) {
            auto* widget = page->findChild<QWidget*>(name);
            QVERIFY2(widget, name);
            QVERIFY2(widget->isVisible() == shown, name);
        }
    }

    void measuredValuesAreShownAsReceived()
    {
        // The whole set is replaced, so every other key is absent. The texts must come through
        // unconverted: "0x3FF" stays as it is and does not become 1023.
        keySets.sensorsMap = { { "sensor-adc-dye", "0x3FF" }, { "sensor-position-dye", "-12" },
            { "sensor-printhead-temperature", "41.5 °C" } };
        // This field's key is absent from the set, so the update has to clear the old text instead
        // of leaving it.
        edit("sensorAdcCurrentLineEdit")->setText("stale");
        page->updateSensorsTabFromMap();
        QCOMPARE(edit("sensorAdcDyeLineEdit")->text(), QString("0x3FF"));
        QCOMPARE(edit("sensorPositionDyeLineEdit")->text(), QString("-12"));
        QCOMPARE(edit("sensorPrintheadTemperatureLineEdit")->text(), QString("41.5 °C"));
        QCOMPARE(edit("sensorAdcCurrentLineEdit")->text(), QString());
    }
};

QTEST_MAIN(SensorsPageTest)
#include "sensors_page_test.moc"
