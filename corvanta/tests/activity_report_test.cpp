// What the status area tells the user, end to end against the simulated
// printer: every action ends with a line that says how it ended, a failure
// stays readable after the disconnection it causes, and the error panel
// shows one record whole.
#include "simulated_window.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>

// Each test opens the one SimulatedWindow `w` for itself. Qt Test runs cleanup() after every test
// function and every data row, also after a failed check, so the window is closed again before the
// next one opens it.
class ActivityReportTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { useTemporarySettings(); }
    void cleanup() { w.close(); }

    void actionsEndWithALine_data()
    {
        // The ending is compared with the whole line, not with a part of it. In the PRN row %1
        // stands for the path of the scratch file, which is known only once the test runs.
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("ending");
        QTest::newRow("Setup save") << "setupTab"
                                    << "saveSetupPushButton"
                                    << "The Setup settings were saved.";
        QTest::newRow("Mag Encoding save") << "encodingTab"
                                           << "saveEncodingPushButton"
                                           << "The Mag Encoding settings were saved.";
        QTest::newRow("refresh") << "identityTab"
                                 << "refreshIdentityPushButton"
                                 << "Refreshing the Identity page from the printer.";
        QTest::newRow("card move") << "commandsTab"
                                   << "moveCardPushButton"
                                   << "Card moved.";
        QTest::newRow("eject") << "commandsTab"
                               << "ejectPushButton"
                               << "Card ejected.";
        // The same page and button as the row above; only the tag differs, and the test goes by
        // the tag to leave the printer without a card here.
        QTest::newRow("eject with no card") << "commandsTab"
                                            << "ejectPushButton"
                                            << "The printer did not eject the card: There is no card in the "
                                               "printer to eject.";
        QTest::newRow("PRN send") << "commandsTab"
                                  << "sendPrnPushButton"
                                  << "%1 sent to the printer.";
        QTest::newRow("image print") << "setupTab"
                                     << "printImagePushButton"
                                     << "Image printed on 1 card(s).";
    }

    void actionsEndWithALine()
    {
        QFETCH(QString, page);
        QFETCH(QString, button);
        QFETCH(QString, ending);
        QTemporaryDir folder;
        openWindow(w);
        connectWindow(w);
        showPage(w, qPrintable(page));
        auto* activity = child<QLabel>(*w.window, "activityLabel");
        // Both eject rows click the same button, so the row's tag decides: only "eject" moves a
        // card first.
        if (QTest::currentDataTag() == QByteArray("eject")) {
            child<QPushButton>(*w.window, "moveCardPushButton")->click();
            QTRY_VERIFY_WITH_TIMEOUT(activity->text().endsWith(QStringLiteral("] Card moved.")), 20000);
            // Clicking a disabled button does nothing, so the test waits until Eject can be
            // clicked.
            QTRY_VERIFY(child<QPushButton>(*w.window, "ejectPushButton")->isEnabled());
        } else if (button == QLatin1String("sendPrnPushButton")) {
            const QString path = folder.filePath(QStringLiteral("job.prn"));
            QFile file(path);
            // The hex escape stops at the `%`, so the file starts with the single byte 0x1B. The
            // file needs some content, as the page refuses an empty one, and it has to exist
            // before its path is typed, as Send is disabled for a path that names nothing.
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("\x1b%-12345X") > 0);
            file.close();
            child<QLineEdit>(*w.window, "prnLineEdit")->setText(path);
            ending = ending.arg(path);
        } else if (button == QLatin1String("printImagePushButton")) {
            const QString path = folder.filePath(QStringLiteral("card.png"));
            QImage image(1012, 638, QImage::Format_RGB32);
            image.fill(Qt::darkBlue);
            QVERIFY(image.save(path));
            child<QLineEdit>(*w.window, "printImageLineEdit")->setText(path);
        }
        child<QPushButton>(*w.window, qPrintable(button))->click();

        // The brief view ends on the line too, not on "...".
        QTRY_COMPARE_WITH_TIMEOUT(activity->text().section(QStringLiteral("] "), 1), ending, 20000);
        QVERIFY(w.window->isConnected());
    }

    void failureStaysInViewAfterTheDisconnection()
    {
        openWindow(w);
        connectWindow(w);
        showPage(w, "identityTab");
        // Nothing is clicked after this: the window's own traffic has to run into the fault and
        // end the connection.
        w.sim().injectFault(printersim::Fault::DropInText, -1);
        QTRY_VERIFY_WITH_TIMEOUT(!w.window->isConnected(), 10000);
        // The line starts with a prefix that ends in "] ". Taking everything from section 1 on
        // drops it: "[x] Card moved." gives "Card moved.", and a later "] " in the text would be
        // kept.
        const QString shown
            = child<QLabel>(*w.window, "activityLabel")->text().section(QStringLiteral("] "), 1);
        QVERIFY2(shown.startsWith(QStringLiteral("The printer at ") + w.printer->address()
                     + " sent a reply that could not be read"),
            qPrintable(shown));
        // The box is ticked only after the disconnection, so the log must hold lines that were
        // added before it was.
        child<QCheckBox>(*w.window, "statusCheckBox")->setChecked(true);
        const QStringList lines = logLines(*w.window);
        QCOMPARE(lines.last(), QStringLiteral("Disconnected"));
        // The log ends with the failure and then "Disconnected", while the label still shows the
        // failure: the later line must not replace it there.
        QCOMPARE(lines.at(lines.size() - 2), shown);
    }

    // A Save whose reply never came: the window says what the printer holds
    // now, then that the save was cut off.
    void aCutOffSaveSaysWhatThePrinterHolds()
    {
        openWindow(w);
        connectWindow(w);
        showPage(w, "setupTab");
        w.sim().injectFault(printersim::Fault::DropInText, 1, "set");
        child<QPushButton>(*w.window, "saveSetupPushButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!w.window->isConnected(), 20000);
        child<QCheckBox>(*w.window, "statusCheckBox")->setChecked(true);
        const QStringList lines = logLines(*w.window);
        // indexOf() with a regular expression matches whole lines only, which is why the second
        // pattern ends in ".*". The number of settings is left open.
        const int cut = lines.indexOf(QRegularExpression(
            QStringLiteral("^The write was cut off after the printer took it: all \\d+ settings hold the values "
                           "written\\.$")));
        QVERIFY2(cut >= 0, qPrintable(lines.join('\n')));
        // A missing line gives -1, which fails this check as well, since `cut` is at least 0 by
        // now.
        QVERIFY2(lines.indexOf(QRegularExpression(QStringLiteral("^The Setup settings: the save was cut off.*"))) > cut,
            qPrintable(lines.join('\n')));
    }

    // Each cause has its own sentence, and a connection that never came
    // about is not reported as ended.
    void failedConnectSaysWhy_data()
    {
        QTest::addColumn<int>("fault"); // -1: nothing listens at the address
        QTest::addColumn<QString>("sentence");
        QTest::newRow("unreachable") << -1 << "Couldn't connect to the printer at %1 (TCP port 9100).";
        QTest::newRow("no answer") << int(printersim::Fault::NoReply)
                                   << "The printer at %1 did not answer in time.";
        // No full stop at the end: the sentence is compared as the start of the line, which may go
        // on with details.
        QTest::newRow("damaged reply") << int(printersim::Fault::FlipChecksumBit)
                                       << "The printer at %1 sent a reply that could not be read";
    }

    void failedConnectSaysWhy()
    {
        QFETCH(int, fault);
        QFETCH(QString, sentence);
        openWindow(w);
        // Read first, because the row with fault -1 destroys the printer on the next lines.
        const QString address = w.printer->address();
        if (fault < 0)
            w.printer.reset();
        else
            w.sim().injectFault(printersim::Fault(fault), -1);
        child<QCheckBox>(*w.window, "statusCheckBox")->setChecked(true);
        child<QRadioButton>(*w.window, "connectEthernetRadioButton")->setChecked(true);
        child<QLineEdit>(*w.window, "ipLineEdit")->setText(address);
        child<QPushButton>(*w.window, "connectPushButton")->click();
        // The button being enabled again marks the end of the attempt, whichever way it failed.
        QTRY_VERIFY_WITH_TIMEOUT(child<QPushButton>(*w.window, "connectPushButton")->isEnabled(), 20000);
        QVERIFY(!w.window->isConnected());
        const QStringList lines = logLines(*w.window);
        // "Disconnected" belongs to a connection that existed, and this one never did.
        QVERIFY2(!lines.contains(QStringLiteral("Disconnected")), qPrintable(lines.join('\n')));
        QVERIFY2(lines.last().startsWith(sentence.arg(address)), qPrintable(lines.join('\n')));
    }

    void statusAreaStaysReadableOnTheConnectionTab()
    {
        openWindow(w);
        connectWindow(w);
        showPage(w, "identityTab");
        child<QTabWidget>(*w.window, "mainTabWidget")->setCurrentIndex(0);
        // isEnabled() is also false when a parent is disabled, so these checks notice a lock on
        // whatever surrounds the status area too.
        QVERIFY(child<QGroupBox>(*w.window, "statusGroupBox")->isEnabled());
        QVERIFY(child<QLabel>(*w.window, "activityLabel")->isEnabled());
        QVERIFY(child<QLineEdit>(*w.window, "errorLineEdit")->isEnabled());
    }

    void connectedIsReadableInTheDarkTheme()
    {
        openWindow(w, true);
        child<QCheckBox>(*w.window, "statusCheckBox")->setChecked(true);
        connectWindow(w);
        const QTextBlock line = findLogLine(*w.window, QStringLiteral("Connected"));
        QVERIFY(line.isValid());
        // The colour comes from the character format of the line's first fragment, that is from
        // the text as it is drawn in the log. Lightness runs from 0 to 255, so a value over 140
        // stands about 100 above the background.
        const QColor colour = line.begin().fragment().charFormat().foreground().color();
        // The dark theme's text background is a grey of lightness 42.
        QVERIFY2(colour.lightness() > 140, qPrintable(colour.name()));
    }

    void cancelJobClearsTheWholePanel()
    {
        openWindow(w);
        // The fields are separated by tabs, and the first one, E42, is what the code field shows.
        // The record is set before connecting, so the window finds it there.
        w.sim().setErrorRecord("E42\tCard jam\tA card is stuck at the flipper\tyes\tyes");
        child<QCheckBox>(*w.window, "statusCheckBox")->setChecked(true);
        connectWindow(w);
        showPage(w, "commandsTab");
        auto* code = child<QLineEdit>(*w.window, "errorCodeLineEdit");
        // Without this wait the later comparison with an empty text could pass on a panel that had
        // not been filled yet.
        QTRY_COMPARE(code->text(), QStringLiteral("E42"));
        auto* cancel = child<QPushButton>(*w.window, "cancelJobPushButton");
        QTRY_VERIFY(cancel->isEnabled());
        cancel->click();
        // The printer's record has to go first; only then is the window's panel expected to
        // follow.
        QTRY_COMPARE_WITH_TIMEOUT(w.sim().errorRecord(), std::string(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(code->text(), QString(), 10000);
        // Checked without waiting: these fields must be cleared together with the code, not by a
        // later update.
        QCOMPARE(child<QLineEdit>(*w.window, "briefDescriptionLineEdit")->text(), QString());
        QCOMPARE(
            child<QPlainTextEdit>(*w.window, "detailedDescriptionPlainTextEdit")->toPlainText(), QString());
        QVERIFY(!cancel->isEnabled());
        QVERIFY(!child<QPushButton>(*w.window, "retryJobPushButton")->isEnabled());
    }

private:
    SimulatedWindow w;
};

QTEST_MAIN(ActivityReportTest)
#include "activity_report_test.moc"
