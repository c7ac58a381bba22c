// A session of the window recorded (Menu -> "Record this session...") against
// the simulated printer, then replayed by the simulator from that file: the
// window connects and reads every page as it did, and shows the same; a step
// that departs from the recording is refused by the replay and shown.
#include "corvanta.h"
#include "fake_page_host.h"
#include "simulated_window.h"
#include "window_test_support.h"

#include <printersim/loopback_address.h>
#include <printersim/replay.h>
#include <printersim/simulator.h>
#include <recording_reader.h>

#include <veracomms/veracomms.h>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>

namespace {

// What a page shows: every field, box and label in it, by object name.
QStringList shown(QWidget& page)
{
    QStringList values;
    for (QWidget* widget : page.findChildren<QWidget*>()) {
        const QString name = widget->objectName();
        // Qt gives inner parts of its widgets names that begin with qt_, such as the line edit
        // inside a spin box. Skipping them keeps one value from being listed twice.
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")))
            continue;
        if (auto* edit = qobject_cast<QLineEdit*>(widget))
            values << name + '=' + edit->text();
        else if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget))
            values << name + '=' + spin->text();
        else if (auto* combo = qobject_cast<QComboBox*>(widget))
            values << name + '=' + combo->currentText();
        else if (auto* button = qobject_cast<QAbstractButton*>(widget); button && button->isCheckable())
            values << name + '=' + (button->isChecked() ? "on" : "off");
        else if (auto* label = qobject_cast<QLabel*>(widget))
            values << name + '=' + label->text();
    }
    // Sorted so that two windows compare equal by what they show, whatever order their child
    // widgets are found in.
    values.sort();
    return values;
}

QAction* recordAction(Corvanta& window)
{
    return window.findChild<QAction*>(QStringLiteral("actionRecordSession"));
}

// Connects and shows every page in turn (or in reverse), waiting for each
// page's read; what each page showed.
QList<QStringList> connectAndReadEveryPage(Corvanta& window, const QString& address, bool reversed = false)
{
    child<QRadioButton>(window, "connectEthernetRadioButton")->setChecked(true);
    child<QLineEdit>(window, "ipLineEdit")->setText(address);
    child<QPushButton>(window, "connectPushButton")->click();
    QList<QStringList> pages;
    // An empty list tells the caller that the window did not connect and settle within ten
    // seconds.
    if (!QTest::qWaitFor([&] { return window.isConnected() && window.requestsOutstanding() == 0; }, 10000))
        return pages;
    auto* tabs = child<QTabWidget>(window, "mainTabWidget");
    for (int step = 1; step < tabs->count(); ++step) {
        // Tab 0 is not visited. With five tabs the order is 1, 2, 3, 4, or 4, 3, 2, 1 when
        // reversed, and the result lists the pages in the order visited.
        const int index = reversed ? tabs->count() - step : step;
        tabs->setCurrentIndex(index);
        // A page with nothing outstanding passes at once. After a timeout the marker is added in
        // front of the page's own values, so the list grows by two entries and cannot equal a run
        // without timeouts.
        if (!QTest::qWaitFor([&] { return window.requestsOutstanding() == 0; }, 20000))
            pages << QStringList { QStringLiteral("(no answer to the page's read)") };
        pages << shown(*tabs->widget(index));
    }
    return pages;
}

} // namespace

// The cases depend on their order, which Qt Test takes from the declarations.
// aSessionIsRecordedFromTheMenu leaves the file at recordingPath and the pages in recordedPages,
// and both replay cases start from these, so neither can be run alone.
class RecordingWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        useTemporarySettings();
        QVERIFY(folder.isValid());
        recordingPath = folder.filePath(QStringLiteral("window-session.jsonl"));
    }

    // First: the cases below leave their dialog answerer running.
    void aCancelledFileDialogRecordsNothing()
    {
        SimulatedWindow w;
        openWindow(w);
        child<QCheckBox>(*w.window, "statusCheckBox")->setChecked(true); // the full log, whose lines are read
        // The answerer has to be waiting before the action is triggered and the dialog opens.
        QPointer<QTimer> answerer = answerFileDialog(QString());
        recordAction(*w.window)->trigger();
        QTRY_VERIFY(findLogLine(*w.window, QStringLiteral("Session not recorded.")).isValid());
        // Removed so that it cannot answer the dialog of the next case. The QPointer is null if
        // the timer has already deleted itself, and deleting null does nothing.
        delete answerer;
        QVERIFY(!w.window->isRecording());
        QCOMPARE(recordAction(*w.window)->text(), QStringLiteral("Record this session..."));
    }

    // Recorded once for the cases below, which replay it.
    void aSessionIsRecordedFromTheMenu()
    {
        SimulatedWindow w;
        openWindow(w);
        child<QCheckBox>(*w.window, "statusCheckBox")->setChecked(true); // the log keeps every line
        QVERIFY(!w.window->isRecording());
        QCOMPARE(recordAction(*w.window)->text(), QStringLiteral("Record this session..."));

        answerFileDialog(recordingPath);
        recordAction(*w.window)->trigger();
        QTRY_VERIFY(w.window->isRecording());
        auto* marker = child<QLabel>(*w.window, "recordingLabel");
        QVERIFY(marker && marker->isVisibleTo(w.window.get()));
        QCOMPARE(marker->text(), QStringLiteral("Recording to window-session.jsonl"));
        QCOMPARE(recordAction(*w.window)->text(), QStringLiteral("Stop recording"));

        recordedPages = connectAndReadEveryPage(*w.window, w.printer->address());
        // Guards the replay cases, which would prove little if they compared only a few pages.
        QVERIFY(recordedPages.size() > 5);
        // Counted before the recording stops, while the window is idle, to be matched with the
        // sent frames in the file.
        const std::size_t requests = w.sim().requests().size();

        child<QPushButton>(*w.window, "stopRecordingPushButton")->click();
        QTRY_VERIFY(!w.window->isRecording());
        QVERIFY(!marker->isVisibleTo(w.window.get()));
        QCOMPARE(recordAction(*w.window)->text(), QStringLiteral("Record this session..."));
        QVERIFY(
            !findLogLine(*w.window, QStringLiteral("The session was recorded in \"%1\".").arg(recordingPath))
                 .text()
                 .isEmpty());

        recordings::Recording recording;
        QString problem;
        QVERIFY2(recordings::readRecordingFile(recordingPath, recording, &problem), qPrintable(problem));
        QCOMPARE(recording.header.program, QStringLiteral("corvanta " CORVANTA_VERSION));
        std::size_t sent = 0;
        int sessions = 0;
        for (const recordings::Entry& entry : recording.entries) {
            // The condition adds 1 for a frame sent to the printer and 0 for a received frame or
            // an event.
            sent += entry.isFrame && entry.frame.direction == recordings::Direction::Sent;
            if (!entry.isFrame && entry.event.kind == QLatin1String("session-opened")) {
                ++sessions;
                // The window's header names no printer: each session says how it was reached.
                QCOMPARE(entry.event.transport, QStringLiteral("tcp"));
            }
        }
        // One sent frame for each request the simulator took: none was lost and none was written
        // twice.
        QCOMPARE(sent, requests);
        QVERIFY(sessions > 0);
        // Serials and network details: the owner's alone.
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
            | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        // Mode 0600 leaves nothing under the mask and passes; 0640 leaves ReadGroup and fails.
        QCOMPARE(QFile::permissions(recordingPath) & others, QFile::Permissions());
        // The mask alone would also accept a file that nobody can read.
        QVERIFY(QFile::permissions(recordingPath) & QFile::ReadOwner);
    }

    void theReplayShowsTheSame()
    {
        QVERIFY(!recordedPages.isEmpty());
        startReplay();
        QCOMPARE(connectAndReadEveryPage(*window, address), recordedPages);
        // Equal pages are not enough, since this also requires that the window asked for nothing
        // outside the recording.
        QVERIFY(!replay->departed());
        QTRY_VERIFY(replay->finished());
    }

    void aDepartingStepIsRefusedByTheReplay()
    {
        QVERIFY(!recordedPages.isEmpty());
        startReplay();
        // The same reads in the opposite order are enough to depart, since the first page asked
        // for is the last one recorded. What the pages show is not compared here.
        connectAndReadEveryPage(*window, address, true);
        QVERIFY(replay->departed());
        QTRY_VERIFY(window->displayedErrorRecord().contains(QStringLiteral("Not in the recording")));
        QVERIFY(window->displayedErrorRecord().contains(QStringLiteral("departs from the recording")));
    }

    // Menu -> "Recordings keep payloads up to" -> None: every payload of the
    // session kept by size and checksum only; the choice is stored, and
    // cannot change while a recording runs.
    void thePayloadLimitIsTheUsersChoice()
    {
        const QString path = folder.filePath(QStringLiteral("sizes-only.jsonl"));
        SimulatedWindow w;
        openWindow(w);
        // The limit is in bytes, so the choice checked at the start is 1 MiB.
        QVERIFY(child<QAction>(*w.window, "recordingPayloadLimit1048576Action")->isChecked());
        child<QAction>(*w.window, "recordingPayloadLimit0Action")->trigger();
        // Opened separately with the organisation and application names, so the check reads what
        // was stored and not what the window remembers.
        const QSettings stored(
            QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Kestrum"), QStringLiteral("Corvanta"));
        QCOMPARE(stored.value(QStringLiteral("recordingPayloadLimit")).toULongLong(), 0ULL);
        // Called directly with a path, so no file dialog has to be answered.
        w.window->startRecording(path);
        QTRY_VERIFY(w.window->isRecording());
        QVERIFY(!child<QMenu>(*w.window, "recordingPayloadMenu")->isEnabled());
        QVERIFY(!connectAndReadEveryPage(*w.window, w.printer->address()).isEmpty());
        w.window->stopRecording();
        QTRY_VERIFY(!w.window->isRecording());
        QVERIFY(child<QMenu>(*w.window, "recordingPayloadMenu")->isEnabled());

        recordings::Recording recording;
        QString problem;
        QVERIFY2(recordings::readRecordingFile(path, recording, &problem), qPrintable(problem));
        QCOMPARE(recording.header.payloadLimit, std::uint64_t(0));
        int withPayload = 0;
        for (const recordings::Entry& entry : recording.entries)
            if (entry.isFrame && entry.frame.payload.size > 0) {
                ++withPayload;
                // With a limit of 0 a payload that has bytes still reports its size, but its
                // content must not be kept.
                QVERIFY2(!entry.frame.payload.kept, entry.frame.text.c_str());
            }
        // Without this count the loop would also pass on a recording that has no payloads at all.
        QVERIFY(withPayload > 0);
    }

    void theRecordingStopsAtDisconnect()
    {
        SimulatedWindow w;
        openWindow(w);
        const QString path = folder.filePath(QStringLiteral("until-disconnect.jsonl"));
        w.window->startRecording(path);
        QTRY_VERIFY(w.window->isRecording());
        connectWindow(w);
        child<QPushButton>(*w.window, "connectPushButton")->click(); // Disconnect
        QTRY_VERIFY(!w.window->isRecording());
        recordings::Recording recording;
        QString problem;
        QVERIFY2(recordings::readRecordingFile(path, recording, &problem), qPrintable(problem));
        // Must come before the next check, because back() on an empty list is undefined.
        QVERIFY(!recording.entries.empty());
        // The recording has to stop after the session has closed, not before, or its last entry
        // would be something else.
        QCOMPARE(recording.entries.back().event.kind, QStringLiteral("session-closed"));
    }

    void cleanup()
    {
        // The window goes first, while the simulator it talks to still exists, and the simulator
        // goes before the test gives up its hold on the replay. For cases that started no replay
        // these resets do nothing.
        window.reset();
        replaySimulator.reset();
        replay.reset();
    }

private:
    void startReplay()
    {
        // Choices stored by an earlier window could change what the new one shows, and the pages
        // are compared value by value.
        clearStoredSettings();
        recordings::Recording recording;
        QString problem;
        QVERIFY2(recordings::readRecordingFile(recordingPath, recording, &problem), qPrintable(problem));
        // Shared between the simulator, which answers from it, and the test, which asks it
        // afterwards whether the window departed or finished. The recording is moved in and must
        // not be used after this.
        replay = std::make_shared<printersim::Replay>(std::move(recording), false);
        printersim::Options options;
        options.replay = replay;
        std::string bound;
        std::string error;
        // The address is known only once the simulator has started, so it comes back through bound
        // and is what the window connects to. A null result means failure, with the reason in
        // error.
        replaySimulator = printersim::startOnLoopback(
            options, static_cast<std::uint16_t>(Kestrum::Port::Raw), &bound, &error);
        QVERIFY2(replaySimulator, error.c_str());
        address = QString::fromStdString(bound);
        window = std::make_unique<Corvanta>();
    }

    // One folder for the whole run, so the recording outlives the case that wrote it. Its files
    // are removed when the test object is destroyed.
    QTemporaryDir folder;
    QString recordingPath;
    QList<QStringList> recordedPages;
    std::shared_ptr<printersim::Replay> replay;
    std::unique_ptr<printersim::Simulator> replaySimulator;
    std::unique_ptr<Corvanta> window;
    QString address;
};

QTEST_MAIN(RecordingWindowTest)
#include "recording_window_test.moc"
