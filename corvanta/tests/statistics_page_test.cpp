// The Statistics page in the window against the simulated printer: counters
// and the overdue colours as the printer reports them, and the cleaning
// settings as the page writes them back.
#include "simulated_window.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QSpinBox>

// Each test opens its own printer and window through showStatistics(), so no state passes from row
// to row. QVERIFY and QCOMPARE return only from the function they stand in; a caller must
// therefore ask currentTestFailed() after each helper, or it would go on with a window that is
// missing or not connected.
class StatisticsPageTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { useTemporarySettings(); }
    // Runs after failed tests too, and takes the window down before the printer it is connected
    // to.
    void cleanup() { w.close(); }

    void overdueColours_data();
    void overdueColours();
    void cleaningPromptsShownInRangeAndWrittenBack_data();
    void cleaningPromptsShownInRangeAndWrittenBack();
    void cleanFromRearFlag_data();
    void cleanFromRearFlag();
    void saveSendsReadOnlyKeysAndShowsThePrintersAnswer();

private:
    // The window in the given theme, connected, with the Statistics page shown
    // after the printer's settings were changed as given.
    void showStatistics(std::map<std::string, std::string> printerSettings, bool darkTheme = false)
    {
        // The order matters: the printer must exist before its settings can be changed, and the
        // changes must be made before connecting, so that the reads that follow already find them.
        openWindow(w, darkTheme);
        if (QTest::currentTestFailed())
            return;
        for (const auto& [key, value] : printerSettings)
            w.sim().setSetting(key, value);
        connectWindow(w);
        if (QTest::currentTestFailed())
            return;
        showPage(w, "statisticsTab");
    }

    // Presses Save and follows one whole round: controls locked while the write is out, unlocked
    // once nothing is outstanding. It expects a connected window with the page idle.
    void saveAndWait()
    {
        auto* save = child<QPushButton>(*w.window, "saveStatisticsPushButton");
        QVERIFY(save->isEnabled());
        save->click();
        // The worker owns the key set until the answer arrives.
        QVERIFY(!save->isEnabled());
        // These checks run before the event loop turns again, so the answer cannot have unlocked
        // the controls yet.
        QVERIFY(!child<QPushButton>(*w.window, "refreshStatisticsPushButton")->isEnabled());
        QVERIFY(!child<QSpinBox>(*w.window, "cleanCardsBetweenPromptsSpinBox")->isEnabled());
        waitForAnswers(w);
        QVERIFY(save->isEnabled());
        QVERIFY(child<QSpinBox>(*w.window, "cleanCardsBetweenPromptsSpinBox")->isEnabled());
    }

    SimulatedWindow w;
};

void StatisticsPageTest::overdueColours_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("overdue");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QColor>("base");
    QTest::addColumn<QColor>("text");
    // Only the exact words "true" and "false" become Yes and No. Other text, such as "True" or an
    // empty value, is shown as it came and in the ordinary colours, so only "true" raises the
    // alarm.
    QTest::newRow("light, overdue") << false << "true"
                                    << "Yes" << QColor(Qt::red) << QColor(Qt::white);
    QTest::newRow("light, not overdue") << false << "false"
                                        << "No" << QColor(Qt::white) << QColor(Qt::black);
    QTest::newRow("light, capital T") << false << "True"
                                      << "True" << QColor(Qt::white) << QColor(Qt::black);
    QTest::newRow("dark, overdue") << true << "true"
                                   << "Yes" << QColor(Qt::darkRed) << QColor(Qt::white);
    // The dark theme has its own ordinary background, 42, 42, 42, and a darker red for the alarm.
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
    showStatistics({ { "clean-overdue", overdue.toStdString() } }, dark);
    if (QTest::currentTestFailed())
        return;

    auto* field = child<QLineEdit>(*w.window, "cleanOverdueLineEdit");
    QTEST(field->text(), "shown");
    // A palette holds separate colours for a focused window, an unfocused one and a disabled
    // widget. All three are checked, or the warning could vanish when the window loses focus.
    for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        QCOMPARE(field->palette().color(group, QPalette::Base), base);
        QCOMPARE(field->palette().color(group, QPalette::Text), text);
    }
}

void StatisticsPageTest::cleaningPromptsShownInRangeAndWrittenBack_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QString>("written");
    // The limits are 100 and 1000, so 25 is raised to 100 and 1200 lowered to 1000, while 475 is
    // kept and not rounded to a step. Text that is no number ends at the minimum. Saving then
    // writes the shown value, not the stored one.
    QTest::newRow("below the range") << "25" << 100 << "100";
    QTest::newRow("above the range") << "1200" << 1000 << "1000";
    QTest::newRow("inside, off the step") << "475" << 475 << "475";
    QTest::newRow("not a number") << "many" << 100 << "100";
}

void StatisticsPageTest::cleaningPromptsShownInRangeAndWrittenBack()
{
    QFETCH(QString, stored);
    QFETCH(int, shown);
    QFETCH(QString, written);
    showStatistics({ { "clean-cards-between-prompts", stored.toStdString() } });
    if (QTest::currentTestFailed())
        return;

    auto* spinBox = child<QSpinBox>(*w.window, "cleanCardsBetweenPromptsSpinBox");
    // The printer's limits replace the designer range.
    QCOMPARE(spinBox->minimum(), 100);
    QCOMPARE(spinBox->maximum(), 1000);
    QCOMPARE(spinBox->value(), shown);
    saveAndWait();
    if (QTest::currentTestFailed())
        return;
    // A key absent from the write reads as an empty string here, so a forgotten key fails the
    // comparison as well.
    QCOMPARE(QString::fromStdString(lastSettingsWrite(w.sim())["clean-cards-between-prompts"]), written);
    // The line above checks what the page sent, this one what the printer kept.
    QCOMPARE(QString::fromStdString(w.sim().setting("clean-cards-between-prompts")), written);
    QCOMPARE(spinBox->value(), shown);
}

void StatisticsPageTest::cleanFromRearFlag_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("written");
    QTest::newRow("true") << "true" << true << "true";
    // Only the lower-case word ticks the box. "True" counts as off, so saving without an edit
    // replaces it with "false" in the printer.
    QTest::newRow("capital T") << "True" << false << "false";
    QTest::newRow("false") << "false" << false << "false";
}

void StatisticsPageTest::cleanFromRearFlag()
{
    QFETCH(QString, stored);
    QFETCH(bool, ticked);
    QFETCH(QString, written);
    showStatistics({ { "operation-clean-from-rear", stored.toStdString() } });
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(child<QCheckBox>(*w.window, "cleanFromRearCheckBox")->isChecked(), ticked);
    saveAndWait();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(QString::fromStdString(lastSettingsWrite(w.sim())["operation-clean-from-rear"]), written);
}

void StatisticsPageTest::saveSendsReadOnlyKeysAndShowsThePrintersAnswer()
{
    // The four counters all differ, so two fields shown in each other's place would be noticed.
    showStatistics({ { "stats-total-cards", "18342" }, { "stats-cards-on-printhead", "6120" },
        { "stats-cards-since-cleaned", "412" }, { "stats-cleaning-cycles-performed", "37" },
        { "clean-overdue", "false" }, { "operation-clean-from-rear", "false" } });
    if (QTest::currentTestFailed())
        return;
    const std::pair<const char*, const char*> counters[] = {
        { "stats-total-cards", "totalCardsLineEdit" },
        { "stats-cards-on-printhead", "cardsOnPrintheadLineEdit" },
        { "stats-cards-since-cleaned", "cardsSinceCleanedLineEdit" },
        { "stats-cleaning-cycles-performed", "cleaningCyclesPerformedLineEdit" },
    };
    // Compared with the simulator's own value, before that is changed below.
    for (const auto& [key, name] : counters)
        QCOMPARE(child<QLineEdit>(*w.window, name)->text().toStdString(), w.sim().setting(key));

    // The printer goes on counting after the read; the user edits the settings.
    w.sim().setSetting("stats-total-cards", "18350");
    // These changes reach only the simulator. The page goes on holding what it read, for example
    // 6120 cards against 6128 now.
    w.sim().setSetting("stats-cards-on-printhead", "6128");
    w.sim().setSetting("stats-cards-since-cleaned", "420");
    w.sim().setSetting("clean-overdue", "true");
    child<QSpinBox>(*w.window, "cleanCardsBetweenPromptsSpinBox")->setValue(750);
    child<QCheckBox>(*w.window, "cleanFromRearCheckBox")->setChecked(true);
    saveAndWait();
    if (QTest::currentTestFailed())
        return;

    // A save sends the whole key set: the two edited settings with their new values, and the
    // read-only keys as last read, so 18342 and not 18350. Comparing complete maps makes an extra
    // key fail as well as a missing one.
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
    QCOMPARE(w.sim().setting("clean-cards-between-prompts"), std::string("750"));
    QCOMPARE(w.sim().setting("operation-clean-from-rear"), std::string("true"));
    // The printer answers with its own counters, and the page shows them.
    QCOMPARE(child<QLineEdit>(*w.window, "totalCardsLineEdit")->text(), QStringLiteral("18350"));
    // The page had sent 412 for this counter; 420 shows that the printer kept its own count and
    // that the page took it from the answer.
    QCOMPARE(child<QLineEdit>(*w.window, "cardsSinceCleanedLineEdit")->text(), QStringLiteral("420"));
    QCOMPARE(child<QLineEdit>(*w.window, "cleanOverdueLineEdit")->text(), QStringLiteral("Yes"));
    // The write said "false" for this key and the printer answers "true", so the field must change
    // its text and its colour together. Plain red is the light theme's alarm, the default of
    // showStatistics().
    QCOMPARE(child<QLineEdit>(*w.window, "cleanOverdueLineEdit")->palette().color(QPalette::Base),
        QColor(Qt::red));
}

QTEST_MAIN(StatisticsPageTest)
#include "statistics_page_test.moc"
