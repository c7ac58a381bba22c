// Menu -> Save support bundle... against the simulated printer in this
// process: the dialog, the collection on the worker, the saved file and the
// activity log's last word on it.
#include "fake_page_host.h"
#include "simulated_window.h"
#include "support_bundle.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProgressDialog>
#include <QTemporaryDir>

// Saves a support bundle from a connected window and reads the file back, or ends the attempt
// early and checks the line that says why. Each case gets a new window and an empty folder from
// init(). saveBundle() answers the file dialog, triggers the menu action and waits in the event
// loop for the closing log line, because the collection runs on a worker. The count of report
// requests at the simulated printer shows whether a case got as far as asking it.
class SupportBundleWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { useTemporarySettings(); }
    void init()
    {
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        openWindow(w);
        child<QCheckBox>(*w.window, "statusCheckBox")->setChecked(true); // the full log, whose lines are read
    }
    void cleanup() { w.close(); }

    void theSavedBundleShowsThePrinterAndTheLog();
    void aRecordingInProgressGoesInAsFarAsItGot();
    void whatEndsItWithoutABundle_data();
    void whatEndsItWithoutABundle();

private:
    // Picks `path` in the save dialog (cancels it when empty) and waits for
    // the line that ends it, which starts with `lastLine`, into `found`.
    void saveBundle(const QString& path, const QString& lastLine, QString& found)
    {
        // Set up before the action is triggered, so that it is there when the dialog opens.
        // QPointer turns null if the timer has been deleted by then, and the delete further down
        // does nothing in that case.
        QPointer<QTimer> answerer = answerFileDialog(path);
        child<QAction>(*w.window, "actionSupportBundle")->trigger();
        // Gives the first log line with the wanted start, or an empty string while there is none;
        // the wait below polls it.
        const auto ending = [&] {
            for (const QString& line : logLines(*w.window))
                if (line.startsWith(lastLine))
                    return line;
            return QString();
        };
        // A timeout returns from this helper alone, not from the test. The caller's string then
        // stays empty, and its own check on the text or the file fails.
        QTRY_VERIFY2_WITH_TIMEOUT(!ending().isEmpty(), qPrintable(logLines(*w.window).join('\n')), 20000);
        delete answerer;
        found = ending();
    }

    SimulatedWindow w;
    std::unique_ptr<QTemporaryDir> folder; // a fresh one for every case
};

void SupportBundleWindowTest::theSavedBundleShowsThePrinterAndTheLog()
{
    const std::string record = "2101\tPrint job refused\tToo many bits on track 2.\t\ttrue";
    w.sim().setSetting("stats-total-cards", "7733");
    connectWindow(w);
    w.sim().setErrorRecord(record);
    // The baseline is taken after connecting, so requests made up to then are not counted against
    // the bundle.
    const int reportsBefore = requestsOf(w.sim(), QStringLiteral("get-report"));

    const QString path = folder->filePath(QStringLiteral("bundle.zip"));
    QString saved;
    saveBundle(path, QStringLiteral("Saved the support bundle to "), saved);
    // The size comes from the file on disk, so the message has to state what was really written.
    QCOMPARE(saved,
        QStringLiteral("Saved the support bundle to %1 (%2 bytes). Nothing was sent: pass the file on yourself.")
            .arg(QDir::toNativeSeparators(path))
            .arg(QFileInfo(path).size()));
    QCOMPARE(requestsOf(w.sim(), QStringLiteral("get-report")), reportsBefore + 1);
    QVERIFY(!child<QProgressDialog>(*w.window, "supportBundleProgressDialog"));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Group and others must have no read permission, as the bundle carries the log and the
    // settings. Windows is left out because these bits do not describe access there.
    if (QSysInfo::kernelType() != QLatin1String("winnt"))
        QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
            QFileDevice::Permissions());
    const ReadBundle bundle = readSupportBundle(file.readAll());
    QVERIFY2(bundle.ok(), qPrintable(bundle.refusal));
    QCOMPARE(bundle.manifest.value("program").toString(), QStringLiteral("corvanta " CORVANTA_VERSION));
    const QJsonObject printer = QJsonDocument::fromJson(bundle.file("printer.json")).object();
    QCOMPARE(printer.value("status").toObject().value("printer-error").toObject().value("text").toString(),
        QString::fromStdString(record));
    const QJsonObject backup = QJsonDocument::fromJson(bundle.file("settings-backup.json")).object();
    QCOMPARE(
        backup.value("settings").toObject().value("stats-total-cards").toString(), QStringLiteral("7733"));
    QVERIFY(bundle.holds("report.zip"));
    // The activity log as the window showed it until the bundle was asked for.
    const QString log = QString::fromUtf8(bundle.file("activity-log.txt"));
    QVERIFY2(log.contains(QStringLiteral("Collecting the support bundle...")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("Connected")), qPrintable(log));
    // The doctor's walk to the printer the window is connected to, as the tool's doctor takes it.
    const QJsonObject doctor = QJsonDocument::fromJson(bundle.file("doctor.json")).object();
    QVERIFY(doctor.value("usable").toBool());
    // One string per step, such as "connect ok", so a single comparison covers the number of
    // steps, their order and their verdicts.
    QStringList checks;
    for (const QJsonValue& step : doctor.value("steps").toArray())
        checks << step.toObject().value("check").toString() + QLatin1Char(' ')
                + step.toObject().value("verdict").toString();
    QCOMPARE(checks, QStringList({ "connect ok", "error-read ok", "version ok" }));
    // Index 1 is the error-read step, as the comparison just above has settled.
    QVERIFY(doctor.value("steps").toArray().at(1).toObject().value("finding").toString().contains(
        QStringLiteral("the printer reports 2101 Print job refused")));
    QVERIFY(bundle.manifest.value("left-out").toArray().isEmpty());
    // The folder that took the file is offered next time.
    QCOMPARE(w.window->folder(PageHost::Folder::Report), QFileInfo(path).absolutePath());
}

void SupportBundleWindowTest::aRecordingInProgressGoesInAsFarAsItGot()
{
    const QString recordingPath = folder->filePath(QStringLiteral("session.jsonl"));
    // Started before connecting, so the traffic of the connection itself can go into the
    // recording.
    w.window->startRecording(recordingPath);
    QTRY_VERIFY(w.window->isRecording());
    connectWindow(w);
    const QString path = folder->filePath(QStringLiteral("bundle.zip"));
    QString saved;
    saveBundle(path, QStringLiteral("Saved the support bundle to "), saved);
    QVERIFY(w.window->isRecording()); // the bundle takes a copy; the recording goes on

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const ReadBundle bundle = readSupportBundle(file.readAll());
    QVERIFY2(bundle.ok(), qPrintable(bundle.refusal));
    QVERIFY(bundle.holds("recording.jsonl"));
    const QList<QByteArray> carried = bundle.file("recording.jsonl").split('\n');
    QVERIFY(carried.first().startsWith("{\"format\":\"corvanta-field-recording\""));
    QVERIFY(bundle.file("recording.jsonl").contains("\"frame\":\"sent\""));
    QFile whole(recordingPath);
    QVERIFY(whole.open(QIODevice::ReadOnly));
    // The recording may have grown since the copy was taken, so the copy has to be its beginning
    // and need not equal it.
    QVERIFY(whole.readAll().startsWith(bundle.file("recording.jsonl")));
}

void SupportBundleWindowTest::whatEndsItWithoutABundle_data()
{
    QTest::addColumn<bool>("connect");
    QTest::addColumn<QString>("file"); // in the test's folder; empty: the dialog is cancelled
    QTest::addColumn<QString>("lastLine"); // {path} stands for the file
    QTest::addColumn<int>("reports"); // report requests the printer received for it

    QTest::newRow("not connected") << false << QString()
                                   << "Connect to the printer first: the support bundle is read from it."
                                   << 0;
    QTest::newRow("dialog cancelled") << true << QString() << "Support bundle not saved." << 0;
    // The folder "missing" is never created, so the write fails after the report was fetched: one
    // request, against none when the dialog is cancelled.
    QTest::newRow("folder missing") << true << "missing/bundle.zip"
                                    << "The support bundle could not be saved: Cannot write \"{path}\": No "
                                       "such file or directory. Choose "
                                       "another place and save it again."
                                    << 1;
}

void SupportBundleWindowTest::whatEndsItWithoutABundle()
{
    QFETCH(bool, connect);
    QFETCH(QString, file);
    QFETCH(QString, lastLine);
    QFETCH(int, reports);
    if (connect)
        connectWindow(w);
    const int reportsBefore = requestsOf(w.sim(), QStringLiteral("get-report"));
    // An empty name must stay empty for saveBundle() to cancel the dialog; filePath() would turn
    // it into a path in the folder.
    const QString path = file.isEmpty() ? QString() : folder->filePath(file);
    if (connect) {
        lastLine.replace(QStringLiteral("{path}"), QDir::toNativeSeparators(path));
        QString found;
        saveBundle(path, lastLine, found);
        QCOMPARE(found, lastLine);
    } else {
        // No dialog is expected without a connection, so saveBundle() is not used, and the line
        // must be there as soon as trigger() returns.
        child<QAction>(*w.window, "actionSupportBundle")->trigger();
        QVERIFY2(logLines(*w.window).contains(lastLine), qPrintable(logLines(*w.window).join('\n')));
    }
    waitForAnswers(w);
    QCOMPARE(requestsOf(w.sim(), QStringLiteral("get-report")) - reportsBefore, reports);
    // Neither a partial bundle nor a newly made "missing" folder may be left behind.
    QCOMPARE(QDir(folder->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

QTEST_MAIN(SupportBundleWindowTest)
#include "support_bundle_window_test.moc"
