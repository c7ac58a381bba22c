// The Statistics page: the overdue colours and the cleaning flag on the page
// alone, against a stand-in window; in the window against the simulated
// printer, the counters and the cleaning settings as the printer reports
// them and as the page writes them back. How the value texts are decoded is
// setting_values_test's.
#include "fake_page_host.h"
#include "page_test_support.h"
#include "pages/statistics_page.h"
#include "simulated_window.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QSpinBox>

// The colour and flag tests build their own key sets, host and page and never open w. The other
// two run the window through showStatistics() and saveAndWait(), and compare three things: what
// the page shows, what the last write carried and what the simulated printer holds afterwards.
class StatisticsPageTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { useTemporarySettings(); }
    // Runs after every test and data row, including those that never opened the window.
    void cleanup() { w.close(); }

    void overdueColours_data();
    void overdueColours();
    void cleanFromRearFlag_data();
    void cleanFromRearFlag();
    void readTextsShownAndWrittenBack();
    void saveSendsReadOnlyKeysAndShowsThePrintersAnswer();

private:
    // The window in the given theme, connected, with the Statistics page shown
    // after the printer's settings were changed as given.
    void showStatistics(std::map<std::string, std::string> printerSettings, bool darkTheme = false)
    {
        // A failed check inside a helper leaves only that helper, so each step is followed by a
        // look at currentTestFailed(). Without it the test would go on with a window that is not
        // ready.
        openWindow(w, darkTheme);
        if (QTest::currentTestFailed())
            return;
        // The settings are changed before the window connects, so the reads that follow the
        // connection already find them.
        for (const auto& [key, value] : printerSettings)
            w.sim().setSetting(key, value);
        connectWindow(w);
        if (QTest::currentTestFailed())
            return;
        showPage(w, "statisticsTab");
    }

    // Presses Save and follows the lock through: the controls must be disabled straight after the
    // click and enabled once the answer is in. Callers must check currentTestFailed() afterwards,
    // as a failure here does not stop them.
    void saveAndWait()
    {
        auto* save = child<QPushButton>(*w.window, "saveStatisticsPushButton");
        QVERIFY(save->isEnabled());
        save->click();
        // The worker owns the key set until the answer arrives.
        QVERIFY(!save->isEnabled());
        QVERIFY(!child<QPushButton>(*w.window, "refreshStatisticsPushButton")->isEnabled());
        QVERIFY(!child<QSpinBox>(*w.window, "cleanCardsBetweenPromptsSpinBox")->isEnabled());
        waitForAnswers(w);
        QVERIFY(save->isEnabled());
        QVERIFY(child<QSpinBox>(*w.window, "cleanCardsBetweenPromptsSpinBox")->isEnabled());
    }

    // Shared by the window tests, and closed after each of them by cleanup().
    SimulatedWindow w;
};

// Only the exact text "true" counts as overdue. "True" is shown as it came and gets the ordinary
// colours, and an empty value stays empty instead of turning into "No".
void StatisticsPageTest::overdueColours_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("overdue");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QColor>("base");
    QTest::addColumn<QColor>("text");
    QTest::newRow("light, overdue") << false << "true"
                                    << "Yes" << QColor(Qt::red) << QColor(Qt::white);
    QTest::newRow("light, not overdue") << false << "false"
                                        << "No" << QColor(Qt::white) << QColor(Qt::black);
    QTest::newRow("light, capital T") << false << "True"
                                      << "True" << QColor(Qt::white) << QColor(Qt::black);
    QTest::newRow("dark, overdue") << true << "true"
                                   << "Yes" << QColor(Qt::darkRed) << QColor(Qt::white);
    QTest::newRow("dark, not overdue") << true << "false"
                                       << "No" << QColor(42, 42, 42) << QColor(Qt::white);
    QTest::newRow("dark, empty") << true << ""
                                 << "" << QColor(42, 42, 42) << QColor(Qt::white);
}

void StatisticsPageTest::overdueColours()
{
    QFETCH(bool, dark);
    QFETCH(QString, overdue);
    QFETCH(QColor, base);
    QFETCH(QColor, text);
    KeySets keySets;
    FakePageHost host;
    // Set before the page is built, so the page finds the right theme whether it asks at
    // construction or when it fills the field.
    host.dark = dark;
    StatisticsPage page(keySets, host, *host.requests);
    keySets.statisticsMap["clean-overdue"] = overdue.toStdString();
    page.updateStatisticsTabFromMap();

    auto* field = findChildWidget<QLineEdit>(&page, "cleanOverdueLineEdit");
    QTEST(field->text(), "shown");
    // Checks all three colour groups, so that the warning looks the same when the window loses
    // focus or the field is disabled.
    for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        QCOMPARE(field->palette().color(group, QPalette::Base), base);
        QCOMPARE(field->palette().color(group, QPalette::Text), text);
    }
}

// The "True" row shows that a round trip can change the stored text: it is read as not ticked and
// therefore written back as "false".
void StatisticsPageTest::cleanFromRearFlag_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("written");
    QTest::newRow("true") << "true" << true << "true";
    QTest::newRow("capital T") << "True" << false << "false";
    QTest::newRow("false") << "false" << false << "false";
}

void StatisticsPageTest::cleanFromRearFlag()
{
    QFETCH(QString, stored);
    QFETCH(bool, ticked);
    QFETCH(QString, written);
    KeySets keySets;
    FakePageHost host;
    StatisticsPage page(keySets, host, *host.requests);
    keySets.statisticsMap["operation-clean-from-rear"] = stored.toStdString();
    page.updateStatisticsTabFromMap();

    QCOMPARE(findChildWidget<QCheckBox>(&page, "cleanFromRearCheckBox")->isChecked(), ticked);
    // Nothing was edited in between, so the text now in the map comes purely from the state of the
    // box.
    page.updateMapFromStatisticsTab();
    QCOMPARE(QString::fromStdString(keySets.statisticsMap["operation-clean-from-rear"]), written);
}

// Texts the page cannot show as they are, read from the printer in the dark
// theme and written back as the page shows them.
void StatisticsPageTest::readTextsShownAndWrittenBack()
{
    // Each text is chosen for how the page treats it: "true" counts as overdue, "many" is no
    // number, and "True" with a capital does not tick the box. The last argument selects the dark
    // theme.
    showStatistics({ { "clean-overdue", "true" }, { "clean-cards-between-prompts", "many" },
                       { "operation-clean-from-rear", "True" } },
        true);
    if (QTest::currentTestFailed())
        return;

    auto* overdue = child<QLineEdit>(*w.window, "cleanOverdueLineEdit");
    QCOMPARE(overdue->text(), QStringLiteral("Yes"));
    QCOMPARE(overdue->palette().color(QPalette::Base), QColor(Qt::darkRed));
    auto* spinBox = child<QSpinBox>(*w.window, "cleanCardsBetweenPromptsSpinBox");
    // The printer's limits replace the designer range.
    QCOMPARE(spinBox->minimum(), 100);
    QCOMPARE(spinBox->maximum(), 1000);
    // "many" cannot be shown as a number, so the box stands at its minimum, 100.
    QCOMPARE(spinBox->value(), 100);
    QVERIFY(!child<QCheckBox>(*w.window, "cleanFromRearCheckBox")->isChecked());
    saveAndWait();
    if (QTest::currentTestFailed())
        return;
    // The write follows the page and not the earlier read: "many" goes out as "100" and "True" as
    // "false", although the user changed neither.
    QCOMPARE(lastSettingsWrite(w.sim())["clean-cards-between-prompts"], std::string("100"));
    QCOMPARE(lastSettingsWrite(w.sim())["operation-clean-from-rear"], std::string("false"));
    QCOMPARE(w.sim().setting("clean-cards-between-prompts"), std::string("100"));
    // The printer's answer has been shown again by now, and it must agree with what was written.
    QCOMPARE(spinBox->value(), 100);
}

// The page writes back all its keys, including counters that only the printer may change. The test
// tells the values read, the values written and the printer's own apart by making them differ.
void StatisticsPageTest::saveSendsReadOnlyKeysAndShowsThePrintersAnswer()
{
    showStatistics({ { "stats-total-cards", "18342" }, { "stats-cards-on-printhead", "6120" },
        { "stats-cards-since-cleaned", "412" }, { "stats-cleaning-cycles-performed", "37" },
        { "clean-overdue", "false" }, { "operation-clean-from-rear", "false" } });
    if (QTest::currentTestFailed())
        return;
    // Pairs each counter's key with the field that shows it, so one loop can compare every field
    // with the simulated printer.
    const std::pair<const char*, const char*> counters[] = {
        { "stats-total-cards", "totalCardsLineEdit" },
        { "stats-cards-on-printhead", "cardsOnPrintheadLineEdit" },
        { "stats-cards-since-cleaned", "cardsSinceCleanedLineEdit" },
        { "stats-cleaning-cycles-performed", "cleaningCyclesPerformedLineEdit" },
    };
    for (const auto& [key, name] : counters)
        QCOMPARE(child<QLineEdit>(*w.window, name)->text().toStdString(), w.sim().setting(key));

    // The printer goes on counting after the read; the user edits the settings.
    w.sim().setSetting("stats-total-cards", "18350");
    w.sim().setSetting("stats-cards-on-printhead", "6128");
    w.sim().setSetting("stats-cards-since-cleaned", "420");
    // The printer turns overdue after the read, while the page still holds "false". This gives the
    // write and the later answer different values to check.
    w.sim().setSetting("clean-overdue", "true");
    // 750 lies within the limits of 100 to 1000 that the other window test expects from the
    // printer, so the box takes it unchanged.
    child<QSpinBox>(*w.window, "cleanCardsBetweenPromptsSpinBox")->setValue(750);
    child<QCheckBox>(*w.window, "cleanFromRearCheckBox")->setChecked(true);
    saveAndWait();
    if (QTest::currentTestFailed())
        return;

    // The counters are those of the first read, so 18342 and not the 18350 the printer has
    // reached, and overdue is still "false". Only the two edited settings are new. Comparing whole
    // maps also catches a key that is missing or added.
    const std::map<std::string, std::string> expectedWrite = {
        { "stats-total-cards", "18342" },
        { "stats-cards-on-printhead", "6120" },
        { "stats-cards-since-cleaned", "412" },
        { "stats-cleaning-cycles-performed", "37" },
        { "clean-cards-between-prompts", "750" },
        { "clean-overdue", "false" },
        { "operation-clean-from-rear", "true" },
    };
    QCOMPARE(lastSettingsWrite(w.sim()), expectedWrite);
    // The two settings the user may change have to reach the printer, unlike the counters sent
    // along with them.
    QCOMPARE(w.sim().setting("clean-cards-between-prompts"), std::string("750"));
    QCOMPARE(w.sim().setting("operation-clean-from-rear"), std::string("true"));
    // The printer answers with its own counters, and the page shows them.
    QCOMPARE(child<QLineEdit>(*w.window, "totalCardsLineEdit")->text(), QStringLiteral("18350"));
    // 412 was sent but 420 is shown, so the page has taken the printer's answer over the values it
    // wrote itself.
    QCOMPARE(child<QLineEdit>(*w.window, "cardsSinceCleanedLineEdit")->text(), QStringLiteral("420"));
    QCOMPARE(child<QLineEdit>(*w.window, "cleanOverdueLineEdit")->text(), QStringLiteral("Yes"));
    // showStatistics() was called without a theme, so this is the light one, where overdue is
    // plain red and not dark red.
    QCOMPARE(child<QLineEdit>(*w.window, "cleanOverdueLineEdit")->palette().color(QPalette::Base),
        QColor(Qt::red));
}

// The window and widgets need the application object that this macro creates before the first test
// runs.
QTEST_MAIN(StatisticsPageTest)
#include "statistics_page_test.moc"
