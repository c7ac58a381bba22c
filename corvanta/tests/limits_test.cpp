// The printer's limits as spin box ranges.
#include "corvanta.h"
#include "window_test_support.h"

#include <QSpinBox>
#include <QTest>

// Puts limits into the window's limits map as the printer's texts and checks which range and value
// the spin box ends up with.
class LimitsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { useTemporarySettings(); }

    void limitsBecomeRanges_data()
    {
        QTest::addColumn<QString>("minValue");
        QTest::addColumn<QString>("maxValue");
        QTest::addColumn<QString>("maxLength");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");

        // The spin box starts at -50..50 showing 30.
        QTest::newRow("both") << "-10"
                              << "10"
                              << "" << -10 << 10 << 10;
        // One bound alone changes nothing: both texts must be present before the range is touched.
        QTest::newRow("only minimum") << "-10"
                                      << ""
                                      << "" << -50 << 50 << 30;
        QTest::newRow("only maximum") << ""
                                      << "10"
                                      << "" << -50 << 50 << 30;
        // Text that does not start with a number counts as 0, so "low" and "100" give 0..100.
        QTest::newRow("letters for minimum") << "low"
                                             << "100"
                                             << "" << 0 << 100 << 30;
        QTest::newRow("maximum length only") << ""
                                             << ""
                                             << "8" << -50 << 50 << 30;
        QTest::newRow("digits then letters") << "5mm"
                                             << "40mm"
                                             << "" << 5 << 40 << 30;
        // Reading stops at the "x", so both bounds become 0 and the value 30 is pulled down to 0.
        QTest::newRow("hexadecimal text") << "0x10"
                                          << "0x20"
                                          << "" << 0 << 0 << 0;
        // A number too large for int counts as 0 as well. The range is 0..7, which clamps 30 to 7.
        QTest::newRow("beyond int") << "-99999999999"
                                    << "7"
                                    << "" << 0 << 7 << 7;
    }

    // Both spin boxes start from the same known state, but just one key gets limits, so the second
    // box shows whether the update leaves others alone.
    void limitsBecomeRanges()
    {
        Corvanta window;
        for (const char* name : { "printheadPowerSpinBox", "cleanCardsBetweenPromptsSpinBox" }) {
            auto* spinBox = child<QSpinBox>(window, name);
            // If the window has no spin box of that name, one is added as its child, where a
            // lookup by object name finds it.
            if (!spinBox) {
                spinBox = new QSpinBox(&window);
                spinBox->setObjectName(QLatin1String(name));
            }
            // The range comes first, because setValue() clamps to the range in force.
            spinBox->setRange(-50, 50);
            spinBox->setValue(30);
        }
        Kestrum::SettingLimits& limits = window.keySetsForPages().limitsMap["delta-print-power"];
        QFETCH(QString, minValue);
        QFETCH(QString, maxValue);
        QFETCH(QString, maxLength);
        limits = { minValue.toStdString(), maxValue.toStdString(), maxLength.toStdString() };

        window.updateGuiLimitsFromMap(true, QString());

        auto* spinBox = child<QSpinBox>(window, "printheadPowerSpinBox");
        QTEST(spinBox->minimum(), "minimum");
        QTEST(spinBox->maximum(), "maximum");
        QTEST(spinBox->value(), "value");
        // A key without limits leaves its spin box alone.
        QCOMPARE(child<QSpinBox>(window, "cleanCardsBetweenPromptsSpinBox")->maximum(), 50);
    }
};

QTEST_MAIN(LimitsTest)
#include "limits_test.moc"
