#include "bad_files.h"
#include "fake_page_host.h"
#include "maintenance/software_page.h"
#include "operation_cases.h"

#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

// Lets a key set pointer recorded by a signal spy be read back with
// value<Kestrum::KeyValStore*>(), which is how the tests tell which set a read was meant to fill.
Q_DECLARE_METATYPE(Kestrum::KeyValStore*)
Q_DECLARE_METATYPE(QJsonObject)

class SoftwarePageTest : public QObject {
    Q_OBJECT

    KeySets keySets;
    // Holds a pointer to keySets and owns the requests object the page emits through. A key set
    // listed in its keySetsOut counts as being with the worker.
    FakePageHost host;
    // Built on keySets, host and the host's requests, so it has to go before any of them is
    // replaced or destroyed. Being declared after them also gives that order when the test object
    // ends.
    std::unique_ptr<SoftwarePage> page;
    // Lives as long as the test object, so files written by one test are still there in the next.
    QTemporaryDir dir;

    // A missing widget ends the whole run through qFatal, so callers use the result without a null
    // check.
    template <typename T> T* child(const char* name)
    {
        auto* widget = page->findChild<T*>(name);
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }
    QPushButton* upload() { return child<QPushButton>("softwareUploadPushButton"); }
    // Unlike child(), this returns null when there is no dialog. The tests use that null to tell
    // that no transfer is being shown.
    QProgressDialog* progress() { return page->findChild<QProgressDialog*>("softwareUpdateProgressDialog"); }

    // Chooses an update file, presses Upload and answers the confirmation;
    // returns the question asked.
    QString startUpload(QMessageBox::StandardButton answer = QMessageBox::Yes)
    {
        // The content is plain filler without any model or version label, so no question about the
        // fit gets in the way. Callers rely on the name system.bin to rebuild the path and to
        // check the texts.
        child<QLineEdit>("softwareLineEdit")->setText(writeFile(dir, "system.bin", QByteArray(4096, '\x5A')));
        QString asked;
        // Set up before the click, because a modal box would otherwise wait for a user. The
        // QPointer turns null if the timer has already deleted itself, and the delete below then
        // does nothing.
        QPointer<QTimer> timer = answerNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box) {
                // Anything modal that is not a message box has no answer button to press, so it is
                // closed to keep it from blocking the run.
                modal->close();
                return;
            }
            // Title and text are joined by a bar so that callers can check both in one string.
            // Each box overwrites the last, so with several boxes the final one is returned.
            asked = box->windowTitle() + "|" + box->informativeText();
            box->button(answer)->click();
        });
        upload()->click();
        // The file is read off the GUI thread; the question follows.
        // Unasked, the callers' checks of the question fail.
        const bool answered = QTest::qWaitFor([&asked] { return !asked.isEmpty(); }, 5000);
        // The callback writes to the local variable asked, so the timer must be gone before this
        // method returns.
        delete timer;
        return answered ? asked : QString();
    }
    // The controls an update locks, Upload aside.
    QList<QWidget*> lockedWhileUpdating()
    {
        // These must be disabled while an update runs and enabled once it ends, whatever the
        // ending. Upload is left out because its return depends on how the update ended.
        return { child<QWidget>("softwareLineEdit"), child<QWidget>("softwareBrowsePushButton"),
            child<QWidget>("refreshSoftwarePushButton") };
    }

private slots:
    // A signal spy can store an argument only if its type is known to the meta-object system at
    // run time, so the pointer type is registered before the first spy is made.
    void initTestCase() { qRegisterMetaType<Kestrum::KeyValStore*>(); }

    // The order matters: the new host has to be in place before its keySets pointer is set, since
    // the assignment replaces the whole object, and the page comes last because it is built on
    // both.
    void init()
    {
        keySets = KeySets();
        host = FakePageHost();
        host.keySets = &keySets;
        page = std::make_unique<SoftwarePage>(keySets, host, *host.requests);
        page->show();
    }

    // Drops the page while the key sets and host it refers to still exist; the next init()
    // overwrites both.
    void cleanup() { page.reset(); }

    // The tests that run the whole window open this page by the same name, so renaming the root
    // object would break them.
    void rootIsTheTab() { QCOMPARE(page->objectName(), QString("softwareTab")); }

    // After an update the printer restarts: Upload waits, saying why, until
    // the printer answers again (or, once lost, until the next connection).
    void uploadComesBackOnceThePrinterAnswersAgain_data()
    {
        QTest::addColumn<bool>("commsOk");
        QTest::addColumn<int>("disconnects");
        QTest::newRow("update done") << true << 0;
        QTest::newRow("exchange failed") << false << 1;
    }

    // Walks through both waits. After a finished update the version read's answer ends the wait;
    // after a lost exchange enableSoftwareUpload() does.
    void uploadComesBackOnceThePrinterAnswersAgain()
    {
        QFETCH(bool, commsOk);
        QFETCH(int, disconnects);
        // Both spies are made before the upload starts, since a spy records only what is emitted
        // after its creation.
        QSignalSpy updates(host.requests.get(), &PrinterRequests::requestUpdateSoftware);
        QSignalSpy versionReads(host.requests.get(), &PrinterRequests::requestReadSettingsWithTimeout);
        startUpload();
        // The same path startUpload() wrote to, rebuilt here because that helper returns the
        // question and not the path.
        const QString path = dir.filePath("system.bin");
        QCOMPARE(updates.count(), 1);
        QCOMPARE(updates.first().at(0).toString(), host.printerName);
        QCOMPARE(updates.first().at(1).toString(), path);
        QVERIFY(!upload()->isEnabled());

        // The first argument tells whether the exchange with the printer worked, the second
        // carries the printer's error record. Here the record is empty, so a true result means the
        // update went through.
        page->handleUpdateSoftwareResult(commsOk, "");
        QVERIFY(!upload()->isEnabled());
        QVERIFY(!upload()->toolTip().isEmpty());
        // The two endings exclude each other: a worked exchange passes one record to the host and
        // asks for one version read, while a failed one disconnects once and reads nothing.
        QCOMPARE(host.disconnects, disconnects);
        QCOMPARE(host.errorRecords.size(), commsOk ? 1 : 0);
        QCOMPARE(versionReads.count(), commsOk ? 1 : 0);

        if (commsOk) {
            // The printer's answer to the version read after its restart.
            page->handleVersionReadAfterUpdate(true, "");
        } else {
            // The window calls this for the worker's rejection and for a new connection.
            page->enableSoftwareUpload();
        }
        // Both ways out must also clear the tooltip, or an enabled button would go on explaining
        // why it is disabled.
        QVERIFY(upload()->isEnabled());
        QVERIFY(upload()->toolTip().isEmpty());
    }

    void uploadAsksFirstNamingPrinterAndFile_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("identityOut");
        QTest::addColumn<QString>("printer");
        QTest::newRow("yes") << int(QMessageBox::Yes) << false << "the printer CR-80 Duo, serial K7731";
        QTest::newRow("no") << int(QMessageBox::No) << false << "the printer CR-80 Duo, serial K7731";
        // An identity read still out may be writing the set: no half-written name.
        QTest::newRow("identity being read") << int(QMessageBox::Yes) << true << "the connected printer";
    }

    // A Yes sends one request, locks Upload and shows the progress dialog. A No leaves the page as
    // it was and logs that nothing was changed.
    void uploadAsksFirstNamingPrinterAndFile()
    {
        QFETCH(int, answer);
        QFETCH(bool, identityOut);
        QFETCH(QString, printer);
        keySets.identityMap["id-model-name"] = "CR-80 Duo";
        keySets.identityMap["id-printer-serial"] = "K7731";
        // Marks the identity set as being with the worker. The page must then leave the name and
        // serial stored above unread and speak of "the connected printer" instead.
        if (identityOut)
            host.keySetsOut.insert(&keySets.identityMap);
        QSignalSpy updates(host.requests.get(), &PrinterRequests::requestUpdateSoftware);
        const QString asked = startUpload(QMessageBox::StandardButton(answer));

        QVERIFY2(asked.startsWith("Update printer software|"), qPrintable(asked));
        // File name and folder stand on lines of their own, the folder with the platform's
        // separators, so the expected text is converted the same way.
        QVERIFY2(asked.contains("File: system.bin\nFolder: " + QDir::toNativeSeparators(dir.path()) + "\n"),
            qPrintable(asked));
        QVERIFY2(asked.contains("to " + printer + "?"), qPrintable(asked));
        const bool sent = answer == QMessageBox::Yes;
        QCOMPARE(updates.count(), sent ? 1 : 0);
        QCOMPARE(upload()->isEnabled(), !sent);
        QCOMPARE(progress() != nullptr, sent);
        // Compares the whole list, so a second line in the log fails the test as surely as a wrong
        // one.
        QCOMPARE(host.messages,
            QStringList { sent ? "Sending the software update system.bin to " + printer + "..."
                               : "Nothing was changed: \"Update printer software\" was not confirmed." });
    }

    void progressShowsBytesSentAndLocksThePage()
    {
        startUpload();
        QVERIFY(progress());
        QVERIFY(progress()->isVisible());
        for (QWidget* widget : lockedWhileUpdating())
            QVERIFY2(!widget->isEnabled(), qPrintable(widget->objectName()));

        // 262144 of 1048576 bytes is one quarter, so four times the value must equal the maximum.
        // Comparing the ratio leaves the page free to choose the scale of the bar.
        page->showTransferProgress(262144, 1048576);
        QCOMPARE(progress()->value() * 4, progress()->maximum());
        // The default locale groups the digits, so the expected text is formatted through it and
        // not written out.
        const QLocale locale;
        QVERIFY2(
            progress()->labelText().contains(locale.toString(262144) + " of " + locale.toString(1048576)),
            qPrintable(progress()->labelText()));
        // Sizes beyond an int still move the bar.
        page->showTransferProgress(qint64(3) << 32, qint64(4) << 32);
        // 3 and 4 shifted left by 32 are 12884901888 and 17179869184 bytes, both far above the
        // 2147483647 that a 32-bit int holds. The bar must stand at three quarters, which it could
        // not if the sizes were cut down to int.
        QCOMPARE(progress()->value() * 4, progress()->maximum() * 3);
    }

    // The ending column picks the handler to call. An empty message or error means that no such
    // line may appear, and uploadOffered is false where the page still has to wait for the
    // printer.
    void anUpdateEndsWithOneLineAndUnlocks_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("disconnects");
        QTest::addColumn<int>("versionReads");
        QTest::addColumn<bool>("uploadOffered");
        QTest::newRow("sent") << "ok"
                              << "Software update sent; the printer restarts." << QString() << 0 << 1
                              << false;
        // Nothing was installed: another file may be sent at once.
        QTest::newRow("refused") << "refused" << QString()
                                 << "The printer refused the software update: Send a whole image." << 0 << 0
                                 << true;
        QTest::newRow("printer lost") << "lost" << QString()
                                      << "The software update failed: the printer stopped answering. Check "
                                         "that it is on and connected, "
                                         "connect again and repeat the update."
                                      << 1 << 0 << false;
        // The worker refused the file before sending and logged why.
        QTest::newRow("not an update") << "invalid" << QString() << QString() << 0 << 0 << true;
    }

    void anUpdateEndsWithOneLineAndUnlocks()
    {
        QFETCH(QString, ending);
        QFETCH(QString, message);
        QFETCH(QString, error);
        QFETCH(int, disconnects);
        QFETCH(int, versionReads);
        QFETCH(bool, uploadOffered);
        startUpload();
        // Drops the line logged when sending began, so that what remains comes from the ending
        // alone.
        host.messages.clear();
        // Made after the upload has started, so only reads asked for by the ending are counted.
        QSignalSpy reads(host.requests.get(), &PrinterRequests::requestReadSettingsWithTimeout);

        // A refusal arrives over a working exchange, so the first argument is true there too, and
        // only the record tells it from success. The fields are separated by tabs, and the third,
        // "Send a whole image.", is the part the expected sentence repeats.
        if (ending == "ok")
            page->handleUpdateSoftwareResult(true, "");
        else if (ending == "refused")
            page->handleUpdateSoftwareResult(true, "17\tImage refused\tSend a whole image.\tfalse\ttrue");
        else if (ending == "lost")
            page->handleUpdateSoftwareResult(false, "");
        else
            page->handleInvalidSoftwareUpdate();

        // The dialog must be gone from the page's children at once; one that was merely hidden
        // would still be found.
        QVERIFY(!progress());
        for (QWidget* widget : lockedWhileUpdating())
            QVERIFY2(widget->isEnabled(), qPrintable(widget->objectName()));
        QCOMPARE(upload()->isEnabled(), uploadOffered);
        QCOMPARE(host.messages, message.isEmpty() ? QStringList() : QStringList { message });
        QCOMPARE(host.errors, error.isEmpty() ? QStringList() : QStringList { error });
        QCOMPARE(host.disconnects, disconnects);
        QCOMPARE(reads.count(), versionReads);
        // The check on the count comes first because the list of reads is empty in the other rows
        // and has no first element.
        if (versionReads)
            QCOMPARE(reads.first().at(1).value<Kestrum::KeyValStore*>(), &keySets.softwareMap);
    }

    // A row carries only an index into badFiles(), because the file itself is made by the test
    // inside the temporary directory.
    void badUpdateFilesAreRefused_data()
    {
        QTest::addColumn<int>("row");
        const auto files = badFiles();
        for (int i = 0; i < files.size(); ++i)
            QTest::newRow(files[i].name) << i;
    }

    void badUpdateFilesAreRefused()
    {
        QFETCH(int, row);
        child<QLineEdit>("softwareLineEdit")->setText(badFiles()[row].make(dir));
        QSignalSpy updates(host.requests.get(), &PrinterRequests::requestUpdateSoftware);
        // No timer answers boxes here, so these files have to be refused without any question. The
        // error is waited for, as it may come after the click has returned.
        upload()->click();
        QTRY_COMPARE(host.errors.size(), 1);
        QCOMPARE(updates.count(), 0);
        QVERIFY2(host.errors.first().startsWith("Selected file"), qPrintable(host.errors.first()));
        QVERIFY(upload()->isEnabled());
    }

    // Takes the cases that carry a refusal from the shared list; those whose refusal is null are
    // skipped.
    void sharedCasesAreRefusedWithTheLayersSentence_data()
    {
        QTest::addColumn<QJsonObject>("row");
        for (const QJsonValue& row : operationCases("software_update"))
            if (!row["refusal"].isNull())
                QTest::newRow(qPrintable(row["name"].toString())) << row.toObject();
    }

    // Nothing is sent; Upload waits while the file is read off the GUI
    // thread, and comes back with the refusal. A refusal the user may lift
    // (a name or a look that is not an update's) is asked about first, and
    // declined here; were a refused file ever confirmed, Yes would send it.
    void sharedCasesAreRefusedWithTheLayersSentence()
    {
        QFETCH(QJsonObject, row);
        const QString path = writtenCaseFile(dir, row);
        child<QLineEdit>("softwareLineEdit")->setText(path);
        QSignalSpy updates(host.requests.get(), &PrinterRequests::requestUpdateSoftware);
        QPointer<QTimer> timer = answerNextModal([](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box) {
                modal->close();
                return;
            }
            const bool confirmation = box->windowTitle() == QLatin1String("Update printer software");
            box->button(confirmation ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        upload()->click();
        // No events run between the click and these two checks, so the result of the file read
        // cannot have arrived yet. Upload must already be locked and the log still empty.
        QVERIFY(host.errors.isEmpty());
        QVERIFY(!upload()->isEnabled());
        QTRY_COMPARE(host.errors, QStringList { expectedRefusal(row, path) });
        delete timer;
        QCOMPARE(updates.count(), 0);
        QVERIFY(host.messages.isEmpty());
        QVERIFY(upload()->isEnabled());
        QVERIFY(!progress());
    }

    // A row puts a single label in the image, so only one fact can raise a question. The rows with
    // a set still out expect the plain confirmation, as if that fact did not exist.
    void theFitIsCheckedOnlyAgainstWhatThePrinterReported_data()
    {
        QTest::addColumn<QString>("label"); // inside the image
        QTest::addColumn<bool>("identityOut"); // a read of the set still with the worker
        QTest::addColumn<bool>("softwareOut");
        QTest::addColumn<QString>("question"); // the first box's title

        const QString confirmation = "Update printer software";
        QTest::newRow("another model")
            << "id-model-name=KV900 Simplex" << false << false << "Not an update for this printer";
        QTest::newRow("another model, identity being read")
            << "id-model-name=KV900 Simplex" << true << false << confirmation;
        QTest::newRow("older") << "id-version-system=4.1.0" << false << false << "Older software";
        // The version is the one the Software page read, whatever the identity read does.
        QTest::newRow("older, identity being read")
            << "id-version-system=4.1.0" << true << false << "Older software";
        QTest::newRow("older, version being read")
            << "id-version-system=4.1.0" << false << true << confirmation;
        QTest::newRow("the version it runs")
            << "id-version-system=4.2.17" << false << false << "Software already installed";
    }

    // A fact still being read is unknown, and refuses nothing: the question
    // about the fit comes only from what the printer has reported.
    void theFitIsCheckedOnlyAgainstWhatThePrinterReported()
    {
        QFETCH(QString, label);
        QFETCH(bool, identityOut);
        QFETCH(bool, softwareOut);
        // What the printer counts as having reported: a KV718 Duplex running 4.2.17. Both are
        // stored even when a set is marked as out, so a page that read the set regardless would
        // ask the wrong question.
        keySets.identityMap["id-model-name"] = "KV718 Duplex";
        keySets.softwareMap["id-version-system"] = "4.2.17";
        if (identityOut)
            host.keySetsOut.insert(&keySets.identityMap);
        if (softwareOut)
            host.keySetsOut.insert(&keySets.softwareMap);
        // The label is closed by a zero byte, which keeps the filler from being taken as part of
        // the value. The \x7f escape ends before the I, as that is not a hex digit.
        const QString path
            = writeFile(dir, "update.bin", "\x7fIMG " + label.toUtf8() + '\0' + QByteArray(4096, '\x5a'));
        child<QLineEdit>("softwareLineEdit")->setText(path);
        QSignalSpy updates(host.requests.get(), &PrinterRequests::requestUpdateSoftware);

        QStringList titles;
        // Every box is answered No, so the first one also ends the attempt. A fit question that is
        // declined must not be followed by the confirmation.
        QPointer<QTimer> timer = answerNextModal([&titles](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box) {
                modal->close();
                return;
            }
            titles << box->windowTitle();
            box->button(QMessageBox::No)->click();
        });
        upload()->click();
        // Works as a wait only because the click disables Upload before the file is read; it is
        // enabled again once the question has been answered.
        QTRY_VERIFY(upload()->isEnabled());
        delete timer;

        // value(0) gives an empty string when no box appeared, so the comparison fails with a
        // readable message instead of reading past an empty list.
        QTEST(titles.value(0), "question");
        QCOMPARE(titles.size(), 1);
        QCOMPARE(updates.count(), 0);
        // No to a question about the fit leaves the refusal in the log.
        QCOMPARE(host.errors.size(), titles.first() == "Update printer software" ? 0 : 1);
    }

    // Refresh uses the ordinary read request, not the one with a timeout that follows an update,
    // and both fill softwareMap. The text is shown unparsed, suffix and brackets included, and a
    // missing key empties the field.
    void theVersionIsReadAndShownAsReceived()
    {
        QSignalSpy reads(host.requests.get(), &PrinterRequests::requestReadSettings);
        child<QPushButton>("refreshSoftwarePushButton")->click();
        QCOMPARE(reads.count(), 1);
        QCOMPARE(reads.first().at(1).value<Kestrum::KeyValStore*>(), &keySets.softwareMap);

        keySets.softwareMap["id-version-system"] = "2.14.7-b (r5)";
        page->updateSoftwareTabFromMap();
        QCOMPARE(child<QLineEdit>("systemVersionLineEdit")->text(), QString("2.14.7-b (r5)"));
        keySets.softwareMap.clear();
        page->updateSoftwareTabFromMap();
        QCOMPARE(child<QLineEdit>("systemVersionLineEdit")->text(), QString());
    }

    void browseRemembersTheFolder()
    {
        const QString path = writeFile(dir, "system.prn", "x");
        // The answer has to be prepared first, because the click opens the file dialog and may not
        // return until it is closed.
        QPointer<QTimer> timer = answerFileDialog(path);
        child<QPushButton>("softwareBrowsePushButton")->click();
        delete timer;
        QCOMPARE(child<QLineEdit>("softwareLineEdit")->text(), path);
        // The folder is stored under the Software key, without the file name.
        QCOMPARE(host.folders[PageHost::Folder::Software], dir.path());
    }
};

// Supplies main() with an application object. The moc file is included below because the class
// with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(SoftwarePageTest)
#include "software_page_test.moc"
