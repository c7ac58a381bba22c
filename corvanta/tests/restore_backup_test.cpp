// Restore settings through the window against the simulated printer: the
// offer of a backup first, a backup the command-line tool can read, and no
// restore unless the backup was saved or declined.
#include "backup_document.h"
#include "fake_page_host.h"
#include "secret_values.h"
#include "setting_catalogue.h"
#include "simulated_window.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Requests that read settings a page never reads alone: the backup's read.
int backupReads(const printersim::Simulator& sim)
{
    // A request counts only when its own text names both keys, so two requests naming one key each
    // add 0.
    int count = 0;
    for (const printersim::Request& request : sim.requests())
        count += QString::fromStdString(request.text).contains(QLatin1String("encoding-start"))
                && QString::fromStdString(request.text).contains(QLatin1String("id-printer-serial"))
            ? 1
            : 0;
    return count;
}

// How the user goes through Restore settings: the answer to the offer
// ("save", "skip", "cancel", "escape"), the file picked when saving (empty:
// the file dialog is cancelled), and Yes or No to the question.
struct RestoreWalk {
    QString offer;
    QString backupPath;
    // Yes unless given, so a walk written with two values goes on to the restore once the backup
    // step is done.
    QMessageBox::StandardButton question = QMessageBox::Yes;
};

// Tells the modal windows apart by type and object name rather than by their order, so one handler
// serves walks with and without a file dialog. The caller deletes the returned timer.
QTimer* walkThrough(const RestoreWalk& walk)
{
    // The walk is captured by copy because the handler runs after this function has returned.
    return answerNextModal([walk](QWidget* modal) {
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            walk.backupPath.isEmpty() ? dialog->reject() : pickInFileDialog(dialog, walk.backupPath);
            // Without this return a file dialog would fall through to the message box branch, fail
            // the cast and be closed there.
            return;
        }
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) {
            // A window of some other kind is closed, so that it cannot hold up the test.
            modal->close();
        } else if (box->objectName() == QLatin1String("backupOfferBox")) {
            // Escape goes in as a key press, so the box itself has to map it to an answer; an
            // offer text that is none of the three named here clicks Cancel.
            if (walk.offer == QLatin1String("escape"))
                QTest::keyClick(box, Qt::Key_Escape);
            else
                box->button(walk.offer == QLatin1String("save")  ? QMessageBox::Save
                           : walk.offer == QLatin1String("skip") ? QMessageBox::Ignore
                                                                 : QMessageBox::Cancel)
                    ->click();
        } else {
            // Any message box not named backupOfferBox is taken for the question. It must have the
            // button asked for, as QMessageBox::button() returns null for one it lacks.
            box->button(walk.question)->click();
        }
    });
}

} // namespace

class RestoreBackupTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { useTemporarySettings(); }
    void init()
    {
        openWindow(w);
        connectWindow(w);
        // The full status area keeps the whole activity log.
        child<QCheckBox>(*w.window, "statusCheckBox")->setChecked(true);
        showPage(w, "commandsTab");
    }
    // Qt Test calls this after a failed test too, so the next init() opens its window with the
    // last one closed.
    void cleanup() { w.close(); }

    void theSavedBackupHoldsThePrintersSettingsThenTheRestoreRuns();
    void aBackupThatCannotBeSavedStopsTheRestore_data();
    void aBackupThatCannotBeSavedStopsTheRestore();
    void declinedStepsSendNothing_data();
    void declinedStepsSendNothing();

private:
    void clickRestore(const RestoreWalk& walk)
    {
        // The answerer must be running before the click, since a modal box may keep click() from
        // returning until it is answered. The QPointer turns null if the timer is destroyed
        // earlier, and the delete below then does nothing.
        QPointer<QTimer> answerer = walkThrough(walk);
        child<QPushButton>(*w.window, "loadPushButton")->click();
        waitForAnswers(w);
        QTRY_VERIFY(child<QPushButton>(*w.window, "loadPushButton")->isEnabled());
        delete answerer;
    }

    SimulatedWindow w;
    // One folder for the whole run: a file left by one test or data row is still there for the
    // next.
    QTemporaryDir folder;
};

void RestoreBackupTest::theSavedBackupHoldsThePrintersSettingsThenTheRestoreRuns()
{
    // Set after init() has connected the window, so a backup holding 317 must come from a read
    // made after this point.
    w.sim().setSetting("encoding-start", "317");
    // A copy taken now, because the restore changes the simulator's settings before the comparison
    // below.
    const std::map<std::string, std::string> before = w.sim().settings();
    const QString path = folder.filePath(QStringLiteral("before-restore.json"));

    clickRestore({ QStringLiteral("save"), path });
    QTRY_COMPARE(requestsOf(w.sim(), QStringLiteral("load")), 1);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // On Windows the file's access list keeps others out; the saving code's
    // own test checks it there.
    if (QSysInfo::kernelType() != QLatin1String("winnt"))
        QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
            QFileDevice::Permissions());
    const Prepared<BackupDocument> backup = parseBackup(file.readAll(), path);
    QVERIFY2(backup.ready(), qPrintable(backup.refusal));
    QCOMPARE(backup.request.serial, before.at("id-printer-serial"));
    QCOMPARE(backup.request.model, before.at("id-model-name"));
    const std::vector<std::string> keys = pageSettingKeys();
    // One entry for each page key, including those the simulator does not hold and the loop below
    // skips.
    QCOMPARE(backup.request.settings.size(), keys.size());
    int compared = 0;
    for (const std::string& key : keys) {
        const auto held = before.find(key);
        if (held == before.end())
            continue;
        // The printer's value goes through maskSecretValue() first, so a secret is expected in the
        // file in its masked form.
        QCOMPARE(QString::fromStdString(backup.request.settings.at(key)),
            QString::fromStdString(maskSecretValue(key, held->second)));
        ++compared;
    }
    // Guards the loop: had it skipped nearly all keys, its comparisons would have passed without
    // showing anything.
    QVERIFY(compared > 80);
    QCOMPARE(backup.request.settings.at("encoding-start"), std::string("317"));

    const QStringList log = logLines(*w.window);
    const int saved
        = log.indexOf(QStringLiteral("Saved a backup of %1 settings to %2; \"corvanta-cli restore\" "
                                     "puts them back.")
                          .arg(keys.size())
                          .arg(QDir::toNativeSeparators(path)));
    QVERIFY2(saved >= 0, qPrintable(log.join('\n')));
    QTRY_VERIFY(logLines(*w.window).contains(QStringLiteral("The printer's factory settings are restored.")));
}

void RestoreBackupTest::aBackupThatCannotBeSavedStopsTheRestore_data()
{
    QTest::addColumn<bool>("folderGoesDuringTheRead");
    QTest::addColumn<int>("reads");
    // Found when the file is opened, before the printer is asked anything.
    QTest::newRow("folder is a plain file") << false << 0;
    // Found when the settings are in and the file is completed. Windows
    // keeps a folder that holds an open file, so there the folder stays.
    if (QSysInfo::kernelType() != QLatin1String("winnt"))
        QTest::newRow("folder removed during the read") << true << 1;
}

void RestoreBackupTest::aBackupThatCannotBeSavedStopsTheRestore()
{
    QFETCH(bool, folderGoesDuringTheRead);
    QFETCH(int, reads);
    QString path;
    QMetaObject::Connection removal;
    if (folderGoesDuringTheRead) {
        const QString backups = folder.filePath(QStringLiteral("backups"));
        QVERIFY(QDir().mkpath(backups));
        path = backups + QStringLiteral("/backup.json");
        // The direct connection removes the folder inside the emitting call, while the settings
        // are still being asked for. A queued one would run at some later turn of the event loop,
        // perhaps after the file was completed.
        removal = connect(
            &w.window->printerRequests(), &PrinterRequests::requestReadSettingsWithTimeout, this,
            [backups] { QDir(backups).removeRecursively(); }, Qt::DirectConnection);
    } else {
        QFile plain(folder.filePath(QStringLiteral("plain")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        // A path that leads through a plain file cannot be opened on any system, so this row fails
        // before any read.
        path = plain.fileName() + QStringLiteral("/backup.json");
    }

    clickRestore({ QStringLiteral("save"), path });
    // In the plain file row the connection was never made, and disconnecting an empty one does
    // nothing.
    disconnect(removal);

    QCOMPARE(backupReads(w.sim()), reads);
    QCOMPARE(requestsOf(w.sim(), QStringLiteral("load")), 0);
    QVERIFY(!QFile::exists(path));
    const QStringList log = logLines(*w.window);
    QVERIFY2(
        log.last().startsWith(
            QStringLiteral("The settings backup was not saved: Cannot write \"") + QDir::toNativeSeparators(path)),
        qPrintable(log.last()));
    QVERIFY(log.last().endsWith(
        QStringLiteral("Nothing was restored; choose another place for the backup and try again.")));
    QVERIFY(w.window->isConnected());
}

void RestoreBackupTest::declinedStepsSendNothing_data()
{
    // The path is handed over even in rows where no file dialog is expected: should one appear, it
    // would write the file and the last check would fail.
    QTest::addColumn<QString>("offer");
    QTest::addColumn<bool>("pickAFile");
    QTest::addColumn<int>("reads");
    QTest::newRow("Cancel on the offer") << "cancel" << true << 0;
    QTest::newRow("Escape on the offer") << "escape" << true << 0;
    QTest::newRow("file dialog cancelled") << "save" << false << 0;
    QTest::newRow("backup saved, No to the question") << "save" << true << 1;
    QTest::newRow("without backup, No to the question") << "skip" << true << 0;
}

void RestoreBackupTest::declinedStepsSendNothing()
{
    QFETCH(QString, offer);
    QFETCH(bool, pickAFile);
    QFETCH(int, reads);
    const QString path = folder.filePath(QStringLiteral("declined.json"));
    // The row that saves a backup leaves this file behind, and the row after it expects none.
    QFile::remove(path);

    clickRestore({ offer, pickAFile ? path : QString(), QMessageBox::No });

    QCOMPARE(requestsOf(w.sim(), QStringLiteral("load")), 0);
    QCOMPARE(backupReads(w.sim()), reads);
    // A saved backup stays on disk although the restore itself was then declined.
    QCOMPARE(QFile::exists(path), reads > 0);
}

QTEST_MAIN(RestoreBackupTest)
#include "restore_backup_test.moc"
