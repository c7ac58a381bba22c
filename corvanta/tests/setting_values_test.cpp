// The conversions between the printer's value texts and what the pages show,
// over their tables: every page reads its key set through these, so a text
// the printer may send is decoded here once rather than through a window per
// case.
#include "pages/setting_values.h"

#include <QSpinBox>
#include <QtTest>

class SettingValuesTest : public QObject {
    Q_OBJECT

private slots:
    void numbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("plain") << "475" << 475;
        QTest::newRow("negative") << "-3" << -3;
        QTest::newRow("plus sign") << "+4" << 4;
        QTest::newRow("leading blank") << " 100" << 100;
        QTest::newRow("unit after the digits") << "200deg" << 200;
        QTest::newRow("hexadecimal stops at the x") << "0x10" << 0;
        QTest::newRow("letters") << "many" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("largest int") << "2147483647" << 2147483647;
        QTest::newRow("beyond an int") << "2147483648" << 0;
        QTest::newRow("far beyond a long") << "99999999999999999999" << 0;
    }

    void numbers()
    {
        QFETCH(QString, text);
        QTEST(settingToInt(text.toStdString()), "value");
    }

    void numbersWrittenBack_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0 << "0";
        QTest::newRow("negative") << -170 << "-170";
        QTest::newRow("no plus sign") << 31200 << "31200";
        QTest::newRow("smallest int") << int(INT_MIN) << "-2147483648";
    }

    void numbersWrittenBack()
    {
        QFETCH(int, value);
        QTEST(QString::fromStdString(intToSetting(value)), "text");
    }

    // A value text shown in a spin box that carries the printer's limits
    // for its key (100 to 1000 here): Qt brings a value outside them in.
    void spinBoxWithThePrintersLimits_data()
    {
        QTest::addColumn<QString>("minimum");
        QTest::addColumn<QString>("maximum");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("shown");
        QTest::newRow("below the range") << "100"
                                         << "1000"
                                         << "25" << 100;
        QTest::newRow("above the range") << "100"
                                         << "1000"
                                         << "1200" << 1000;
        QTest::newRow("inside, off the step") << "100"
                                              << "1000"
                                              << "475" << 475;
        QTest::newRow("not a number") << "100"
                                      << "1000"
                                      << "many" << 100;
        // Without both bounds the spin box keeps the range it has (0 to 99).
        QTest::newRow("no maximum known") << "100"
                                          << ""
                                          << "25" << 25;
        QTest::newRow("no minimum known") << ""
                                          << "10"
                                          << "25" << 25;
    }

    void spinBoxWithThePrintersLimits()
    {
        QFETCH(QString, minimum);
        QFETCH(QString, maximum);
        QFETCH(QString, text);
        Kestrum::KeyLimitStore limits;
        limits["clean-cards-between-prompts"].minValue = minimum.toStdString();
        limits["clean-cards-between-prompts"].maxValue = maximum.toStdString();
        QSpinBox spinBox;
        spinBox.setRange(0, 99);
        applySpinBoxLimits(&spinBox, limits, "clean-cards-between-prompts");
        applySpinBoxLimits(&spinBox, limits, "a-key-without-limits");
        spinBox.setValue(settingToInt(text.toStdString()));
        QTEST(spinBox.value(), "shown");
    }

    void texts_data()
    {
        QTest::addColumn<QByteArray>("stored"); // "<absent>": the key is not in the set
        QTest::addColumn<QString>("text");
        QTest::newRow("absent") << QByteArray("<absent>") << "";
        QTest::newRow("empty") << QByteArray("") << "";
        QTest::newRow("UTF-8") << QByteArray("Caf\xc3\xa9") << "Café";
        QTest::newRow("ends at a zero byte") << QByteArray("eth0\0junk", 9) << "eth0";
    }

    void texts()
    {
        QFETCH(QByteArray, stored);
        Kestrum::KeyValStore map;
        if (stored != "<absent>")
            map["id-model-name"] = stored.toStdString();
        QTEST(settingText(map, "id-model-name"), "text");
    }

    // Only exactly "true" is set; a person reads Yes or No, and any other
    // text as the printer sent it.
    void flags_data()
    {
        QTest::addColumn<QString>("stored"); // "<absent>": the key is not in the set
        QTest::addColumn<bool>("set");
        QTest::addColumn<QString>("shown");
        QTest::newRow("true") << "true" << true << "Yes";
        QTest::newRow("false") << "false" << false << "No";
        QTest::newRow("capital T") << "True" << false << "True";
        QTest::newRow("capitals") << "TRUE" << false << "TRUE";
        QTest::newRow("digit 1") << "1" << false << "1";
        QTest::newRow("empty") << "" << false << "";
        QTest::newRow("absent") << "<absent>" << false << "";
    }

    void flags()
    {
        QFETCH(QString, stored);
        Kestrum::KeyValStore map;
        if (stored != QLatin1String("<absent>"))
            map["clean-overdue"] = stored.toStdString();
        QTEST(isFlagSet(map, "clean-overdue"), "set");
        QTEST(flagText(map, "clean-overdue"), "shown");
    }

    // Interface and network names come as hexadecimal bytes.
    void hexTexts_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QString>("text");
        QTest::newRow("lower-case digits") << "65746830"
                                           << "eth0";
        QTest::newRow("upper-case digits") << "776C616E30"
                                           << "wlan0";
        QTest::newRow("separators skipped") << "65:74:68:30"
                                            << "eth0";
        QTest::newRow("name ends at a zero byte") << "6574683000ff"
                                                  << "eth0";
        QTest::newRow("UTF-8 name") << "436166c3a9"
                                    << "Café";
        QTest::newRow("empty") << ""
                               << "";
    }

    void hexTexts()
    {
        QFETCH(QString, hex);
        QTEST(decodeHexText(hex), "text");
    }
};

QTEST_MAIN(SettingValuesTest)
#include "setting_values_test.moc"
