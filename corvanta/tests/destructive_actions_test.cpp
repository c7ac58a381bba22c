// Work that cannot be taken back, through the window against the simulated
// printer: each asks first with No as the default, so Enter or Escape sends
// nothing, and a confirmed one ends with a line that says how it ended.
#include "simulated_window.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QTemporaryDir>

namespace {

// Answers the next question before destroying by pressing `key` on it,
// after noting whether No was its default and Escape button.
class KeyAnswerer : public QObject {
public:
    explicit KeyAnswerer(Qt::Key key)
    {
        // The poll also ticks inside the box's own event loop, so it works while the click that
        // opened the box has not yet returned.
        connect(&timer, &QTimer::timeout, this, [this, key] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Another modal box, such as the backup offer, is left to its own answerer, and the
            // timer keeps ticking until the named question is visible.
            if (!box || !box->isVisible() || box->objectName() != QLatin1String("destructiveQuestionBox"))
                return;
            // Stopped before the key goes out, so that no later tick presses it again. The stopped
            // timer is also what answered() reports.
            timer.stop();
            // Noted before the key press, because that closes the box. Both roles are compared:
            // Enter takes the default button, Escape the escape button.
            defaultsToNo = box->defaultButton() == box->button(QMessageBox::No)
                && box->escapeButton() == box->button(QMessageBox::No);
            QTest::keyClick(box, key);
        });
        timer.start(20);
    }
    bool answered() const { return !timer.isActive(); }
    // Has a meaning only once answered() is true; until then it is false whatever the box looks
    // like.
    bool defaultsToNo = false;

private:
    QTimer timer;
};

} // namespace

class DestructiveActionsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { useTemporarySettings(); }
    void init()
    {
        // Runs before each data row, so every row starts from a newly opened and connected window;
        // cleanup() closes it again.
        openWindow(w);
        connectWindow(w);
    }
    void cleanup() { w.close(); }

    void questionsDefaultToNo_data();
    void questionsDefaultToNo();
    void confirmedActionsEndWithALine_data();
    void confirmedActionsEndWithALine();

private:
    void prepareUpdateFile(QTemporaryDir& folder);

    SimulatedWindow w;
};

void DestructiveActionsTest::questionsDefaultToNo_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("key");

    QTest::addColumn<QString>("question"); // the box's title, which the declined line names

    // Page, button, the command whose requests are counted, and the box's title. Restart and power
    // down share one command, and so do the two network actions.
    const QList<QStringList> actions {
        { "commandsTab", "rebootPushButton", "power-down", "Restart" },
        { "commandsTab", "powerDownPushButton", "power-down", "Power down" },
        { "commandsTab", "loadPushButton", "load", "Restore settings" },
        { "setupTab", "calibrateDyeCtrlPushButton", "calibrate-dye-ctrl", "Calibrate dye control" },
        { "softwareTab", "softwareUploadPushButton", "update-software", "Update printer software" },
        // Over Ethernet a Save ends the connection; Disconnect takes the
        // printer off its WiFi network.
        { "networkTab", "saveNetworkPushButton", "set", "Save network settings" },
        { "networkTab", "wifiDisconnectButton", "set", "Leave WiFi network" },
    };
    // Two rows for each action, so seven actions give fourteen; the first is named
    // "rebootPushButton, Enter".
    for (const QStringList& action : actions) {
        QTest::addRow("%s, Enter", qPrintable(action[1]))
            << action[0] << action[1] << action[2] << int(Qt::Key_Return) << action[3];
        QTest::addRow("%s, Escape", qPrintable(action[1]))
            << action[0] << action[1] << action[2] << int(Qt::Key_Escape) << action[3];
    }
}

void DestructiveActionsTest::questionsDefaultToNo()
{
    QFETCH(QString, page);
    QFETCH(QString, button);
    QFETCH(QString, command);
    QFETCH(int, key);
    QFETCH(QString, question);
    child<QCheckBox>(*w.window, "statusCheckBox")->setChecked(true); // the full log, whose lines are read
    // Lives until the test function returns, since the update file inside it is deleted along with
    // it.
    QTemporaryDir folder;
    showPage(w, qPrintable(page));
    if (page == QLatin1String("softwareTab"))
        prepareUpdateFile(folder);

    // Both answerers must exist before the click, which may not return while a box is open.
    KeyAnswerer answerer { Qt::Key(key) };
    const MessageBoxAnswerer noBackup(QMessageBox::Ignore, QStringLiteral("backupOfferBox"));
    child<QPushButton>(*w.window, qPrintable(button))->click();
    QTRY_VERIFY(answerer.answered());
    QVERIFY(answerer.defaultsToNo);
    waitForAnswers(w);
    // Counted only after waitForAnswers(), so that a request still on its way would be seen and
    // fail the row.
    QCOMPARE(requestsOf(w.sim(), command), 0);
    QTRY_VERIFY(child<QPushButton>(*w.window, qPrintable(button))->isEnabled());
    // As the tool says when its [y/N] is declined.
    const QString declined = QStringLiteral("Nothing was changed: \"%1\" was not confirmed.").arg(question);
    // For "Restart" the line looked for is: Nothing was changed: "Restart" was not confirmed. On
    // failure the whole log is printed.
    QVERIFY2(findLogLine(*w.window, declined).isValid(), qPrintable(logLines(*w.window).join('\n')));
}

void DestructiveActionsTest::confirmedActionsEndWithALine_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("ending");

    QTest::newRow("restart") << "commandsTab"
                             << "rebootPushButton"
                             << "The printer is restarting; it answers again once it has started.";
    QTest::newRow("power down")
        << "commandsTab"
        << "powerDownPushButton"
        << "The printer is switching off; switch it on at the printer to use it again.";
    QTest::newRow("restore settings") << "commandsTab"
                                      << "loadPushButton"
                                      << "The printer's factory settings are restored.";
    // The placeholders are filled in by the test from the simulated printer's settings after the
    // calibration, as the values are not known here.
    QTest::newRow("calibrate") << "setupTab"
                               << "calibrateDyeCtrlPushButton"
                               << "Dye control calibrated: red %1, green %2, blue %3, dye current %4.";
}

void DestructiveActionsTest::confirmedActionsEndWithALine()
{
    QFETCH(QString, page);
    QFETCH(QString, button);
    QFETCH(QString, ending);
    child<QCheckBox>(*w.window, "statusCheckBox")->setChecked(true);
    showPage(w, qPrintable(page));

    // Restore settings without a backup; Yes to the question; No to anything that follows it.
    const MessageBoxAnswerer noBackup(QMessageBox::Ignore, QStringLiteral("backupOfferBox"));
    MessageBoxAnswerer yes(QMessageBox::Yes, QStringLiteral("destructiveQuestionBox"));
    child<QPushButton>(*w.window, qPrintable(button))->click();
    QTRY_VERIFY(yes.answered());
    // Bound to no box name, so it is created only after the question has had its Yes; created
    // earlier, it could have taken that question too.
    MessageBoxAnswerer no(QMessageBox::No);
    waitForAnswers(w);
    // Read after waitForAnswers(), so that the settings are those the finished calibration left.
    // The other endings hold no placeholder and are compared as they stand.
    if (ending.contains(QLatin1String("%1")))
        ending = ending.arg(QString::fromStdString(w.sim().setting("print-duty-cycle-red")),
            QString::fromStdString(w.sim().setting("print-duty-cycle-green")),
            QString::fromStdString(w.sim().setting("print-duty-cycle-blue")),
            QString::fromStdString(w.sim().setting("print-dye-current")));
    QTRY_VERIFY2(findLogLine(*w.window, ending).isValid(), qPrintable(logLines(*w.window).join('\n')));
}

void DestructiveActionsTest::prepareUpdateFile(QTemporaryDir& folder)
{
    const QString path = folder.filePath(QStringLiteral("update.bin"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QByteArray image(64 * 1024, '\x5a');
    // The text is exactly 26 bytes long and replaces 26, so the image keeps its 65536 bytes and
    // the text starts at offset 1000.
    image.replace(1000, 26, "id-version-system=7.7.7-t ");
    file.write(image);
    // Closing flushes the buffered bytes to disk before the page is given the path.
    file.close();
    child<QLineEdit>(*w.window, "softwareLineEdit")->setText(path);
}

QTEST_MAIN(DestructiveActionsTest)
#include "destructive_actions_test.moc"
