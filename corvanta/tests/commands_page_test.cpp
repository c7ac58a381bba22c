/*
 * Drives a CommandsPage on its own, with no window or printer behind it. A test sets up key sets
 * and a FakePageHost, clicks a button or calls one of the page's handle...Result() methods in
 * place of the worker, and then looks at the requests sent and at the messages, errors, records
 * and disconnects the host collected. A request that locks the page leaves it locked until a test
 * delivers the result. Dialogs block the call that opens them, so whatever answers them must be
 * armed before that call and deleted after it.
 */
#include "bad_files.h"
#include "fake_page_host.h"
#include "maintenance/commands_page.h"
#include "page_support/dialog_folder.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

class CommandsPageTest : public QObject {
    Q_OBJECT

    KeySets keySets;
    // Declared before the page, which is built on the key sets and the host and so has to be
    // destroyed before them.
    FakePageHost host;
    std::unique_ptr<CommandsPage> page;
    // One folder for the whole run, not one per test: files such as "blocker" are still there in
    // later tests, and writeFile() then writes them anew.
    QTemporaryDir dir;

    // A wrong name ends the whole run with a message, instead of handing the tests a null pointer
    // to use.
    template <typename T> T* child(const char* name)
    {
        auto* widget = page->findChild<T*>(name);
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }
    QPushButton* button(const char* name) { return child<QPushButton>(name); }
    // Two widgets stand for the page: the move button and the group around the PRN controls. Both
    // must be enabled, so a completion that unlocks only one of them does not count as idle.
    bool idle()
    {
        return button("moveCardPushButton")->isEnabled() && child<QGroupBox>("prnGroupBox")->isEnabled();
    }

    // Delivers a report and cancels the save dialog; returns the path it suggested.
    QString suggestedReportPath()
    {
        QString suggested;
        // Armed before the call below, which returns only when the dialog has closed.
        QPointer<QTimer> timer = answerNextModal([&](QWidget* modal) {
            if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                // value(0) gives an empty path when nothing is selected, where first() would not
                // be allowed.
                suggested = dialog->selectedFiles().value(0);
                dialog->reject();
            } else {
                // Any other box is closed too, so the test fails on an empty path and does not
                // hang.
                modal->close();
            }
        });
        // The body only has to be non-empty, because an empty report opens no dialog.
        page->handleGetReportResult(true, "PK", "");
        // The QPointer becomes null if the timer is gone already, and deleting null does nothing.
        delete timer;
        return suggested;
    }

private slots:
    void init()
    {
        // Runs before every test and data row. The key sets and the host are reset in place, which
        // is possible because cleanup() has destroyed the previous page that used them.
        keySets = KeySets();
        host = FakePageHost();
        host.keySets = &keySets;
        // Built last, because it is given the requests object that belongs to the new host.
        page = std::make_unique<CommandsPage>(keySets, host, *host.requests);
        page->show();
    }

    void cleanup() { page.reset(); }

    void rootIsTheTab() { QCOMPARE(page->objectName(), QString("commandsTab")); }

    void moveCardChecksTheChipCapability_data()
    {
        QTest::addColumn<QString>("chip"); // "<none>": the key is missing
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("sent"); // -1: refused
        QTest::addColumn<bool>("identityOut"); // an identity read still holds the set
        // The number sent is the index in the combo box plus one: standby 0 sends 1, contact 1
        // sends 2, contactless 2 sends 3, flip 3 sends 4. Only the two chip positions are refused,
        // and only when the capability reads exactly "false".
        QTest::newRow("no chip, contact") << "false" << 1 << -1 << false;
        QTest::newRow("no chip, contactless") << "false" << 2 << -1 << false;
        QTest::newRow("no chip, standby") << "false" << 0 << 1 << false;
        QTest::newRow("no chip, flip") << "false" << 3 << 4 << false;
        // A missing capability is no refusal: the page sends the command and leaves the decision
        // to the printer.
        QTest::newRow("key missing, contact") << "<none>" << 1 << 2 << false;
        QTest::newRow("upper-case FALSE is not false") << "FALSE" << 2 << 3 << false;
        QTest::newRow("chip, contactless") << "true" << 2 << 3 << false;
        // The set says "false", yet the move is sent: while the set is out its values must not be
        // consulted.
        QTest::newRow("identity being read counts as unknown") << "false" << 1 << 2 << true;
    }

    void moveCardChecksTheChipCapability()
    {
        QFETCH(QString, chip);
        QFETCH(int, index);
        QFETCH(int, sent);
        QFETCH(bool, identityOut);
        if (chip != "<none>")
            keySets.identityMap["id-capability-chip"] = chip.toStdString();
        if (identityOut)
            host.keySetsOut.insert(&keySets.identityMap);
        child<QComboBox>("moveCardComboBox")->setCurrentIndex(index);

        QSignalSpy moves(host.requests.get(), &PrinterRequests::requestMoveCard);
        QString boxText;
        QPointer<QTimer> answer;
        // Armed only for the rows that expect a refusal. In the others the pointer stays null and
        // the delete further down does nothing.
        if (sent < 0)
            answer = answerNextModal([&boxText](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                // Title and text are joined so that one comparison covers both. It is made after
                // the box has closed, outside the callback.
                boxText = box ? box->windowTitle() + "|" + box->text() : QString("not a message box");
                modal->close();
            });
        // When a box opens, click() returns only after it was closed, so boxText is filled by
        // then.
        button("moveCardPushButton")->click();
        delete answer;

        if (sent < 0) {
            QCOMPARE(boxText,
                QString("Unsupported Operation Requested|This model of printer does not support the "
                        "requested operation."));
            QCOMPARE(moves.count(), 0);
            QVERIFY(idle());
        } else {
            QCOMPARE(moves.count(), 1);
            QCOMPARE(moves.first().at(0).toString(), host.printerName);
            QCOMPARE(moves.first().at(1).toInt(), sent);
            // The page stays locked, as no result has been delivered.
            QVERIFY(!idle());
        }
    }

    void ejectSendsFiveAndStaysIdle()
    {
        QSignalSpy moves(host.requests.get(), &PrinterRequests::requestMoveCard);
        button("ejectPushButton")->click();
        // The second click counts only if the first left the button enabled, since a disabled
        // button ignores clicks. A lock after the first eject would give one request instead of
        // two.
        button("ejectPushButton")->click();
        QCOMPARE(moves.count(), 2);
        QCOMPARE(moves.at(1).at(1).toInt(), 5);
        QVERIFY(idle());
    }

    void powerButtonsAskThenSendTheirAction_data()
    {
        QTest::addColumn<QString>("buttonName");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("action"); // -1: nothing sent
        // The second argument of the request tells the two apart: 0 for power down, 1 for restart.
        QTest::newRow("power down, yes") << "powerDownPushButton"
                                         << "Power down" << int(QMessageBox::Yes) << 0;
        QTest::newRow("power down, no") << "powerDownPushButton"
                                        << "Power down" << int(QMessageBox::No) << -1;
        QTest::newRow("restart, yes") << "rebootPushButton"
                                      << "Restart" << int(QMessageBox::Yes) << 1;
        QTest::newRow("restart, no") << "rebootPushButton"
                                     << "Restart" << int(QMessageBox::No) << -1;
    }

    void powerButtonsAskThenSendTheirAction()
    {
        QFETCH(QString, buttonName);
        QFETCH(QString, title);
        QFETCH(int, answer);
        QFETCH(int, action);
        QSignalSpy requests(host.requests.get(), &PrinterRequests::requestPowerDown);
        QString asked;
        QPointer<QTimer> timer = answerNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            asked = box->windowTitle();
            // Clicking the real button closes the box and gives the page the same answer a user
            // would.
            box->button(QMessageBox::StandardButton(answer))->click();
        });
        button(qPrintable(buttonName))->click();
        delete timer;
        QCOMPARE(asked, title);
        QCOMPARE(requests.count(), action < 0 ? 0 : 1);
        // Looked at only when a request is expected, because first() needs a non-empty list.
        if (action >= 0)
            QCOMPARE(requests.first().at(1).toInt(), action);
        // Yes locks the page until the result comes; No must leave it as it was.
        QCOMPARE(idle(), action < 0);
    }

    void restoreAsksFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("sent");
        QTest::newRow("yes") << int(QMessageBox::Yes) << true;
        QTest::newRow("no") << int(QMessageBox::No) << false;
    }

    void restoreAsksFirst()
    {
        QFETCH(int, answer);
        QFETCH(bool, sent);
        QSignalSpy requests(host.requests.get(), &PrinterRequests::requestLoadAll);
        // Without a backup (the window's tests take one); then the answer to the question.
        QPointer<QTimer> timer = answerNextModal([answer](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            // The same callback answers both boxes and tells them apart by object name. In the
            // "no" row the backup offer gets Ignore and the question itself gets No, so it is the
            // question that stops the request.
            box->button(box->objectName() == QLatin1String("backupOfferBox")
                       ? QMessageBox::Ignore
                       : QMessageBox::StandardButton(answer))
                ->click();
        });
        button("loadPushButton")->click();
        delete timer;
        QCOMPARE(requests.count(), sent ? 1 : 0);
        if (sent)
            QCOMPARE(requests.first().at(1).toInt(), 0);
        // As with the power buttons, only a request that was sent locks the page.
        QCOMPARE(idle(), !sent);
    }

    void completionsReenableAndStoreOrDisconnect_data()
    {
        QTest::addColumn<QString>("completion");
        QTest::addColumn<bool>("commsOk");
        QTest::addColumn<int>("disconnects");
        QTest::addColumn<QStringList>("records");
        // These three follow one rule: a success stores the error record that came with it, and a
        // failure disconnects once and stores nothing, even though the test passes a record then
        // too.
        for (const char* completion : { "move", "power", "load" }) {
            QTest::addRow("%s ok", completion) << completion << true << 0 << QStringList { "5\tLid open" };
            QTest::addRow("%s failed", completion) << completion << false << 1 << QStringList {};
        }
        // A PRN result carries no record, so there is nothing to store even when it went well.
        QTest::newRow("prn ok") << "prn" << true << 0 << QStringList {};
        QTest::newRow("prn failed") << "prn" << false << 1 << QStringList {};
        // A failed report fetch is not worth dropping the connection for.
        QTest::newRow("report failed") << "report" << false << 0 << QStringList {};
        // The record is stored although no report came with it, since the printer may use it to
        // say why.
        QTest::newRow("report ok, empty") << "report" << true << 0 << QStringList { "5\tLid open" };
    }

    void completionsReenableAndStoreOrDisconnect()
    {
        QFETCH(QString, completion);
        QFETCH(bool, commsOk);
        QFETCH(int, disconnects);
        QFETCH(QStringList, records);
        // Locked first, so that idle() below proves the completion itself unlocked the page.
        page->enableCommandButtons(false);
        if (completion == "move")
            page->handleMoveCardResult(commsOk, 2, "5\tLid open");
        else if (completion == "power")
            page->handlePowerDownResult(commsOk, "5\tLid open");
        else if (completion == "load")
            page->handleLoadAllResult(commsOk, "5\tLid open");
        else if (completion == "prn")
            page->handleSendPrnResult(commsOk);
        else
            page->handleGetReportResult(commsOk, QByteArray(), "5\tLid open");
        QVERIFY(idle());
        QCOMPARE(host.disconnects, disconnects);
        QCOMPARE(host.errorRecords, records);
    }

    void queryPrinterSaysWhenItStartsAndHowItEnded_data()
    {
        QTest::addColumn<bool>("commsOk");
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("error");
        QTest::newRow("fetch failed")
            << false << QString()
            << "The printer's report could not be fetched. Check the connection and "
               "try again.";
        QTest::newRow("nothing sent") << true << QString() << "The printer sent no report.";
        // The record's fields are separated by tabs, and the third one is what the error quotes:
        // "Wait for the card to leave, then ask again."
        QTest::newRow("refused") << true
                                 << "30\tBusy\tWait for the card to leave, then ask again.\tfalse\tfalse"
                                 << "The printer sent no report: Wait for the card to leave, then ask again.";
    }

    void queryPrinterSaysWhenItStartsAndHowItEnded()
    {
        QFETCH(bool, commsOk);
        QFETCH(QString, record);
        QFETCH(QString, error);
        button("downloadReportPushButton")->click();
        // Checked before any result is delivered: the message belongs to the click.
        QCOMPARE(host.messages, QStringList { "Querying the printer for its report..." });
        page->handleGetReportResult(commsOk, QByteArray(), record);
        // Comparing the whole list also shows that one failure gives one error, not several.
        QCOMPARE(host.errors, QStringList { error });
    }

    void aReportIsSavedWhereTheUserChooses()
    {
        keySets.identityMap["id-printer-serial"] = "A12345";
        host.folders[PageHost::Folder::Report] = dir.path();
        // The length has to be given, because the body holds a zero byte that would end a plain
        // string: 4 bytes up to \x04, 13 of text with its spaces, and 3 at the end make 20.
        // Without it only 17 would be compared.
        const QByteArray zip("PK\x03\x04 report body \x00\x01\x02", 20);
        const QString target = dir.filePath("saved/report.zip");
        // The target lies in a subfolder so that the folder remembered afterwards differs from the
        // one the dialog started in.
        QDir(dir.path()).mkdir("saved");

        QString suggested;
        QPointer<QTimer> timer = answerNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog);
            // Read before another file is picked, which would change the selection.
            suggested = dialog->selectedFiles().value(0);
            pickInFileDialog(dialog, target);
        });
        page->handleGetReportResult(true, zip, "");
        delete timer;

        QCOMPARE(suggested, dir.filePath("Query_A12345.zip"));
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), zip);
        QCOMPARE(host.messages,
            (QStringList { "Saving report...", "Report saved to " + QDir::toNativeSeparators(target) + "." }));
        // The folder of the file actually saved is remembered, not the one first suggested.
        QCOMPARE(host.folders[PageHost::Folder::Report], dir.filePath("saved"));
    }

    void aReportStartsInTheDocumentsFolderWhenNoneIsRemembered()
    {
        const QString suggested = suggestedReportPath();
        QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // Qt may name a documents folder that does not exist, so the expected folder falls back to
        // the home folder in that case as well.
        if (documents.isEmpty() || !QDir(documents).exists())
            documents = QDir::homePath();
        QCOMPARE(QFileInfo(suggested).absolutePath(), documents);
        QVERIFY(documents != "/");
    }

    void aReportNamesNoSerialWhileTheIdentityIsOut()
    {
        // The worker is refilling the identity set: its serial is no answer yet.
        keySets.identityMap["id-printer-serial"] = "A12345";
        host.keySetsOut.insert(&keySets.identityMap);
        host.folders[PageHost::Folder::Report] = dir.path();
        // The serial is left out but the name keeps its form, so the suggestion is "Query_.zip".
        QCOMPARE(suggestedReportPath(), dir.filePath("Query_.zip"));
    }

    // The reason is given and the fetched report is kept: the user picks
    // another place without asking the printer again.
    void aReportThatCannotBeWrittenIsKeptForASecondTry()
    {
        // The parent of the chosen path is a file, so nothing can be created there.
        const QString blocker = writeFile(dir, "blocker", "x");
        const QString good = dir.filePath("report.zip");
        QStringList offered;
        // Called once for each dialog: the first is given a path that cannot be created, the
        // second a good one. `offered` counts them and keeps what each one suggested.
        QPointer<QTimer> timer = answerNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog);
            offered << dialog->selectedFiles().value(0);
            pickInFileDialog(dialog, offered.size() == 1 ? blocker + "/report.zip" : good);
        });
        page->handleGetReportResult(true, "PK-report", "");
        delete timer;
        // The reason is the system's own ("Not a directory", "Path not found").
        QCOMPARE(host.errors.size(), 1);
        const QString error = host.errors.first();
        // The system's reason sits between a fixed start and end. The check for ".." catches a
        // reason that brings its own full stop, which would double the one the page adds.
        QVERIFY2(error.startsWith("Failed to save the report: Cannot write \""
                     + QDir::toNativeSeparators(blocker + "/report.zip") + "\": ")
                && error.endsWith(". The report is kept: choose another place for it, or cancel to drop it.")
                && !error.contains(".."),
            qPrintable(error));
        // Two dialogs from one delivered result: the second try used the report already fetched.
        QCOMPARE(offered.size(), 2);
        QFile saved(good);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("PK-report"));
        QCOMPARE(host.messages.last(), "Report saved to " + QDir::toNativeSeparators(good) + ".");
    }

    // The serial is the printer's text: it names the file, inside the folder.
    void aReportNameFromTheSerialStaysInTheFolder_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("name");
        // In the expected names each slash and control character turns into an underscore and
        // leading dots are dropped: "../../evil/Q" becomes ".._.._evil_Q" and then "_.._evil_Q",
        // which follows "Query_". Dots further in stay, as without a slash they lead nowhere.
        QTest::newRow("folders up") << "../../evil/Q"
                                    << "Query__.._evil_Q.zip";
        QTest::newRow("absolute") << "/etc/cron.d/x"
                                  << "Query__etc_cron.d_x.zip";
        QTest::newRow("control characters") << "K1\n2"
                                            << "Query_K1_2.zip";
    }

    void aReportNameFromTheSerialStaysInTheFolder()
    {
        QFETCH(QString, serial);
        QFETCH(QString, name);
        keySets.identityMap["id-printer-serial"] = serial.toStdString();
        host.folders[PageHost::Folder::Report] = dir.path();
        const QString suggested = suggestedReportPath();
        // Folder and name are checked apart, so a serial that moved the file elsewhere fails here
        // even if the last part of the path looks right.
        QCOMPARE(QFileInfo(suggested).absolutePath(), dir.path());
        QCOMPARE(QFileInfo(suggested).fileName(), name);
    }

    // Where the file dialogs open: never in the kernel's folders, whose files
    // the dialog would read (no dialog is opened here, so none is read).
    void dialogStartFolder_data()
    {
        QTest::addColumn<QString>("remembered"); // {dir}: the test's folder
        QTest::addColumn<QString>("start"); // {fallback}: the home or documents folder
        QTest::newRow("nothing remembered") << QString() << "{fallback}";
        QTest::newRow("a folder") << "{dir}"
                                  << "{dir}";
        // This row and the next keep the rule from going too far: it is the place that counts, not
        // a folder's name or the letters it starts with.
        QTest::newRow("a folder named proc elsewhere") << "{dir}/proc"
                                                       << "{dir}/proc";
        QTest::newRow("a folder named devices") << "{dir}/devices"
                                                << "{dir}/devices";
        QTest::newRow("/proc") << "/proc"
                               << "{fallback}";
        QTest::newRow("inside /proc") << "/proc/self/fd"
                                      << "{fallback}";
        QTest::newRow("/proc with a slash") << "/proc/"
                                            << "{fallback}";
        QTest::newRow("/sys") << "/sys/class"
                              << "{fallback}";
        QTest::newRow("/dev") << "/dev"
                              << "{fallback}";
        QTest::newRow("inside /dev") << "/dev/shm"
                                     << "{fallback}";
        // With a scratch folder such as /tmp/name, two steps up lead to the root and then to
        // /proc, so comparing the text as it was remembered is not enough.
        QTest::newRow("a way round to /proc") << "{dir}/../../proc"
                                              << "{fallback}";
        QTest::newRow("a link to /proc") << "{dir}/link"
                                         << "{fallback}";
        QTest::newRow("a folder gone") << "{dir}/gone"
                                       << "{fallback}";
        QTest::newRow("a file") << "{dir}/blocker"
                                << "{fallback}";
    }

    void dialogStartFolder()
    {
        QFETCH(QString, remembered);
        QFETCH(QString, start);
        // These two must exist, or they would fall back for being gone and the rows would test
        // nothing.
        QVERIFY(QDir(dir.path()).mkpath("proc") && QDir(dir.path()).mkpath("devices"));
        writeFile(dir, "blocker", "x");
        // The folder is shared by all rows, so from the second one on the link is there already
        // and this call changes nothing.
        QFile::link("/proc", dir.filePath("link"));
        // Never created: the fallback is expected back as it was given.
        const QString fallback = dir.filePath("fallback");
        // Takes its text by value, because replace() edits the string in place.
        const auto expand
            = [&](QString text) { return text.replace("{dir}", dir.path()).replace("{fallback}", fallback); };
        // The leading :: reaches the function under test; without it the name would mean this test
        // method.
        QCOMPARE(::dialogStartFolder(expand(remembered), fallback), expand(start));
    }

    // A folder is remembered for the next dialog once a file was saved in it.
    void aFailedSaveLeavesTheRememberedFolder()
    {
        host.folders[PageHost::Folder::Report] = dir.path();
        const QString blocker = writeFile(dir, "blocker", "x");
        int offered = 0;
        QPointer<QTimer> timer = answerNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog);
            // The first dialog gets a path that cannot be written, and the second, offered because
            // the report is kept, is cancelled. Nothing is saved in the end, so the folder must
            // not change.
            if (++offered == 1)
                pickInFileDialog(dialog, blocker + "/report.zip");
            else
                dialog->reject();
        });
        page->handleGetReportResult(true, "PK-report", "");
        delete timer;
        QCOMPARE(offered, 2);
        // Only the failed write is an error; cancelling afterwards adds none.
        QCOMPARE(host.errors.size(), 1);
        QCOMPARE(host.folders[PageHost::Folder::Report], dir.path());
    }

    void aCancelledSaveDropsTheReportAndKeepsTheFolder()
    {
        host.folders[PageHost::Folder::Report] = dir.path();
        // An empty path makes the helper cancel the dialog.
        QPointer<QTimer> timer = answerFileDialog(QString());
        page->handleGetReportResult(true, "PK", "");
        delete timer;
        // Cancelling is reported as a message, not as an error.
        QCOMPARE(host.messages, QStringList { "Report not saved." });
        QCOMPARE(host.folders[PageHost::Folder::Report], dir.path());
    }

    void anEmptyReportShowsNoDialog()
    {
        bool dialogShown = false;
        QPointer<QTimer> timer = answerNextModal([&](QWidget* modal) {
            dialogShown = true;
            modal->close();
        });
        page->handleGetReportResult(true, QByteArray(), "");
        QTest::qWait(0); // let a stray dialog's timer run once before looking
        delete timer;
        QVERIFY(!dialogShown);
    }

    void aPrnFileIsSentByPath()
    {
        const QString path = writeFile(dir, "card.prn", "PRN data");
        child<QLineEdit>("prnLineEdit")->setText(path);
        QVERIFY(button("sendPrnPushButton")->isEnabled());
        QSignalSpy sends(host.requests.get(), &PrinterRequests::requestSendPrn);
        button("sendPrnPushButton")->click();
        QCOMPARE(sends.count(), 1);
        // The request carries the path, not the file's content.
        QCOMPARE(sends.first().at(1).toString(), path);
        QVERIFY(!idle());
    }

    void badPrnFilesAreRefused_data()
    {
        // A row carries only the index into badFiles(). The path is built in the test itself,
        // where the scratch folder is at hand.
        QTest::addColumn<int>("row");
        const auto files = badFiles();
        for (int i = 0; i < files.size(); ++i)
            QTest::newRow(files[i].name) << i;
    }

    void badPrnFilesAreRefused()
    {
        QFETCH(int, row);
        const QString path = badFiles()[row].make(dir);
        child<QLineEdit>("prnLineEdit")->setText(path);
        QSignalSpy sends(host.requests.get(), &PrinterRequests::requestSendPrn);
        // Called directly, because the button is disabled for a path that does not exist and a
        // click would then do nothing.
        page->sendPrn();
        QCOMPARE(sends.count(), 0);
        QCOMPARE(host.errors.size(), 1);
        // The start is common to all the refusals; the rest depends on what is wrong with the
        // file.
        QVERIFY2(host.errors.first().startsWith("Selected file"), qPrintable(host.errors.first()));
        QVERIFY(idle());
    }

    void sendFollowsWhetherThePathExists()
    {
        auto* send = button("sendPrnPushButton");
        QVERIFY(send->isEnabled()); // enabled at start, with an empty path
        child<QLineEdit>("prnLineEdit")->setText(dir.filePath("nothing.prn"));
        // The state follows the text as it changes, with no click in between. An empty path leaves
        // the button enabled, so sendPrn() has to refuse that one itself.
        QVERIFY(!send->isEnabled());
        child<QLineEdit>("prnLineEdit")->setText(writeFile(dir, "x.prn", "x"));
        QVERIFY(send->isEnabled());
    }

    void browseRemembersTheFolder()
    {
        const QString path = writeFile(dir, "chosen.prn", "x");
        QPointer<QTimer> timer = answerFileDialog(path);
        button("browsePrnPushButton")->click();
        delete timer;
        QCOMPARE(child<QLineEdit>("prnLineEdit")->text(), path);
        QCOMPARE(host.folders[PageHost::Folder::Prn], dir.path());

        timer = answerFileDialog(QString());
        // Set to a folder that no dialog picked, so that a cancelled dialog writing any folder
        // back would show.
        host.folders[PageHost::Folder::Prn] = "/elsewhere";
        button("browsePrnPushButton")->click();
        delete timer;
        // Cancelling keeps the path chosen before instead of emptying the field.
        QCOMPARE(child<QLineEdit>("prnLineEdit")->text(), path);
        QCOMPARE(host.folders[PageHost::Folder::Prn], QString("/elsewhere"));
    }
};

QTEST_MAIN(CommandsPageTest)
#include "commands_page_test.moc"
