// Leaving a settings page with changes not saved on the printer asks, and so
// does its Refresh, which would replace them with the printer's values: Save
// sends them, Discard drops them, Cancel stays on the page with the edits.
// A page left unchanged, or left while its read is still out, asks nothing.
#include "simulated_window.h"

#include <QSpinBox>

class UnsavedEditsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { useTemporarySettings(); }
    void init()
    {
        openWindow(w);
        connectWindow(w);
    }
    void cleanup() { w.close(); }

    void leavingOrRefreshingAnEditedPageAsks_data();
    void leavingOrRefreshingAnEditedPageAsks();
    void leavingAnUneditedPageAsksNothing_data();
    void leavingAnUneditedPageAsksNothing();

private:
    SimulatedWindow w;
};

void UnsavedEditsTest::leavingOrRefreshingAnEditedPageAsks_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("spinBox");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("refreshButton"); // empty: the edits are left by another tab
    QTest::addColumn<int>("answer");

    const QList<QStringList> inputs {
        { "setupTab", "ejectSpeedSpinBox", "operation-eject-speed", "refreshSetupPushButton" },
        { "statisticsTab", "cleanCardsBetweenPromptsSpinBox", "clean-cards-between-prompts",
            "refreshStatisticsPushButton" },
        { "encodingTab", "encodingStartSpinBox", "encoding-start", "refreshEncodingPushButton" },
    };
    for (const QStringList& input : inputs) {
        for (const auto& [name, answer] :
            { std::pair { "save", QMessageBox::Save }, std::pair { "discard", QMessageBox::Discard },
                std::pair { "cancel", QMessageBox::Cancel } }) {
            QTest::addRow("%s, %s", qPrintable(input[0]), name)
                << input[0] << input[1] << input[2] << QString() << int(answer);
            QTest::addRow("%s refreshed, %s", qPrintable(input[0]), name)
                << input[0] << input[1] << input[2] << input[3] << int(answer);
        }
    }
}

void UnsavedEditsTest::leavingOrRefreshingAnEditedPageAsks()
{
    QFETCH(QString, page);
    QFETCH(QString, spinBox);
    QFETCH(QString, key);
    QFETCH(QString, refreshButton);
    QFETCH(int, answer);
    showPage(w, qPrintable(page));
    auto* input = child<QSpinBox>(*w.window, qPrintable(spinBox));
    const int original = input->value();
    const int edited = input->value() == input->maximum() ? input->value() - 1 : input->value() + 1;
    input->setValue(edited);
    w.sim().clearJournal();

    auto* tabs = child<QTabWidget>(*w.window, "mainTabWidget");
    MessageBoxAnswerer answerer { QMessageBox::StandardButton(answer) };
    if (refreshButton.isEmpty())
        tabs->setCurrentWidget(child<QWidget>(*w.window, "commandsTab"));
    else
        child<QPushButton>(*w.window, qPrintable(refreshButton))->click();
    QVERIFY(answerer.answered());
    QCOMPARE(answerer.title, QStringLiteral("Unsaved changes"));
    waitForAnswers(w);
    const QString shownAfter = refreshButton.isEmpty() ? QStringLiteral("commandsTab") : page;

    switch (answer) {
    case QMessageBox::Save:
        QCOMPARE(tabs->currentWidget()->objectName(), shownAfter);
        QCOMPARE(lastSettingsWrite(w.sim()).at(key.toStdString()), std::to_string(edited));
        QCOMPARE(w.sim().setting(key.toStdString()), std::to_string(edited));
        QCOMPARE(input->value(), edited);
        break;
    case QMessageBox::Discard:
        QCOMPARE(tabs->currentWidget()->objectName(), shownAfter);
        QVERIFY(lastSettingsWrite(w.sim()).empty());
        if (!refreshButton.isEmpty())
            QCOMPARE(input->value(), original); // the printer's value, read again
        break;
    default:
        QCOMPARE(tabs->currentWidget()->objectName(), page);
        QCOMPARE(input->value(), edited);
        QVERIFY(lastSettingsWrite(w.sim()).empty());
        break;
    }
}

void UnsavedEditsTest::leavingAnUneditedPageAsksNothing_data()
{
    // The simulated printer is joined to a WiFi network, whose name the
    // Network page's key set holds beside the settings it edits.
    QTest::addColumn<QString>("page");
    for (const char* page : { "setupTab", "encodingTab", "networkTab", "statisticsTab" })
        QTest::newRow(page) << page;
}

void UnsavedEditsTest::leavingAnUneditedPageAsksNothing()
{
    QFETCH(QString, page);
    showPage(w, qPrintable(page));
    auto* tabs = child<QTabWidget>(*w.window, "mainTabWidget");
    MessageBoxAnswerer answerer { QMessageBox::Cancel };
    tabs->setCurrentWidget(child<QWidget>(*w.window, "commandsTab"));
    // There is no event to wait for when nothing should happen, so a late question gets a fixed
    // time to appear.
    QTest::qWait(100);
    QVERIFY(!answerer.answered());
    QCOMPARE(tabs->currentWidget()->objectName(), QStringLiteral("commandsTab"));
}

QTEST_MAIN(UnsavedEditsTest)
#include "unsaved_edits_test.moc"
