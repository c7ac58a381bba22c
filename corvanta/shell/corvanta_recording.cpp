// Menu -> "Record this session...": the file chosen, the worker told to record
// every session into it (it writes the file on its own thread, as the frames
// come), and the marker in the status bar for as long as it runs.
#include "corvanta.h"

#include "dealer_worker.h"
#include "page_support/dialog_folder.h"
#include "ui_corvanta.h"

#include <recording.h>

#include <QActionGroup>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>

// Joins the window and the worker in both directions: the window's wishes go out as signals, and
// the worker's answers alone change what the window shows. Call it once for each worker, since a
// second call would double every connection and so every request and message.
void Corvanta::followRecording(QObject* worker)
{
    auto* recorder = qobject_cast<Worker*>(worker);
    connect(this, &Corvanta::recordingWanted, recorder, &Worker::startRecording);
    connect(this, &Corvanta::recordingStopWanted, recorder, &Worker::stopRecording);
    // With the window as context object the answer is handled in the window's thread, so it may
    // touch widgets and recordingAsked without a lock.
    connect(recorder, &Worker::recordingStarted, this, [this](QString path, QString problem) {
        // Cleared on failure too; otherwise startRecording would turn down every later attempt.
        recordingAsked = false;
        if (!problem.isEmpty()) {
            logError(problem);
            return;
        }
        showRecording(path);
        logMessage(
            tr("Recording every exchange with the printer to \"%1\".").arg(QDir::toNativeSeparators(path)));
    });
    connect(recorder, &Worker::recordingStopped, this, [this](bool ok, QString sentence) {
        // The marker goes whatever the outcome; ok only decides how the worker's sentence is
        // logged.
        showRecording(QString());
        if (ok)
            logMessage(sentence);
        else
            logError(sentence);
    });
}

void Corvanta::chooseRecordingFile()
{
    const QString remembered = settings.value(QStringLiteral("recordingDialogDirName")).toString();
    // The time is written with hyphens because Windows allows no colon in a file name.
    const QString suggested
        = QDir(dialogStartFolder(remembered))
              .filePath(
                  QStringLiteral("Session_%1.jsonl")
                      .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"))));
    const QString path = QFileDialog::getSaveFileName(
        this, tr("Record this session"), suggested, tr("Field recordings (*.jsonl)"));
    if (path.isEmpty()) {
        logMessage(tr("Session not recorded."));
        return;
    }
    // Only the folder is remembered, and only after a file was chosen; a cancelled dialog keeps
    // the earlier one.
    settings.setValue(QStringLiteral("recordingDialogDirName"), QFileInfo(path).absolutePath());
    startRecording(path);
}

namespace {

const QString PayloadLimitKey = QStringLiteral("recordingPayloadLimit");

} // namespace

// Menu -> "Recordings keep payloads up to": a software image or a card's
// planes make a recording large, and are rarely what a replay needs whole.
void Corvanta::addRecordingPayloadChoices()
{
    auto* menu = new QMenu(tr("Recordings keep payloads up to"), this);
    menu->setObjectName(QStringLiteral("recordingPayloadMenu"));
    // An action group is exclusive by default, so ticking one limit unticks the one before.
    auto* choices = new QActionGroup(menu);
    const qulonglong stored
        = settings.value(PayloadLimitKey, qulonglong(recordings::DefaultPayloadLimit)).toULongLong();
    const std::pair<qulonglong, QString> limits[] = {
        { 0, tr("None: sizes and checksums only") },
        { 64 * 1024, tr("64 KiB") },
        { recordings::DefaultPayloadLimit, tr("1 MiB (usual)") },
        { 16 * 1024 * 1024, tr("16 MiB") },
        { recordings::MaxPayloadLimit, tr("64 MiB (the most)") },
    };
    for (const auto& [limit, label] : limits) {
        QAction* choice = menu->addAction(label);
        choice->setObjectName(QStringLiteral("recordingPayloadLimit%1Action").arg(limit));
        choice->setCheckable(true);
        // A stored limit that matches no entry leaves all of them unticked.
        choice->setChecked(limit == stored);
        choice->setData(limit);
        choices->addAction(choice);
        // triggered comes from the user's choice, not from setChecked above, so building the menu
        // writes no setting.
        connect(choice, &QAction::triggered, this,
            [this, limit = limit] { settings.setValue(PayloadLimitKey, limit); });
    }
    ui->menuMenu->insertMenu(ui->actionAbout, menu);
}

// Only asks: the marker and the menu text change when the worker answers with recordingStarted.
void Corvanta::startRecording(const QString& path)
{
    // Between the request and its answer only recordingAsked holds back a second start.
    if (isRecording() || recordingAsked)
        return;
    recordingAsked = true;
    const qulonglong limit
        = settings.value(PayloadLimitKey, qulonglong(recordings::DefaultPayloadLimit)).toULongLong();
    // The setting may hold more than the menu offers: with a cap of 64 MiB, a stored 100 MiB is
    // sent as 64 MiB.
    emit recordingWanted(path, QStringLiteral("corvanta " CORVANTA_VERSION),
        std::min<qulonglong>(limit, recordings::MaxPayloadLimit));
}

// Serves the Stop button and the end of a connection alike; the marker stays until
// recordingStopped arrives.
void Corvanta::stopRecording()
{
    if (isRecording())
        emit recordingStopWanted();
}

// An empty path means that no recording runs.
void Corvanta::showRecording(const QString& path)
{
    recordingPath = path;
    // A recording keeps the limit it started with.
    if (auto* payloads = findChild<QMenu*>(QStringLiteral("recordingPayloadMenu")))
        payloads->setEnabled(!isRecording());
    ui->actionRecordSession->setText(isRecording() ? tr("Stop recording") : tr("Record this session..."));
    // Label and button are made for the first recording and reused afterwards; before that there
    // is nothing to hide.
    if (!recordingLabel) {
        if (!isRecording())
            return;
        recordingLabel = new QLabel(this);
        recordingLabel->setObjectName(QStringLiteral("recordingLabel"));
        stopRecordingButton = new QPushButton(tr("Stop"), this);
        stopRecordingButton->setObjectName(QStringLiteral("stopRecordingPushButton"));
        connect(stopRecordingButton, &QPushButton::clicked, this, &Corvanta::stopRecording);
        statusBar()->addPermanentWidget(recordingLabel);
        statusBar()->addPermanentWidget(stopRecordingButton);
    }
    recordingLabel->setText(tr("Recording to %1").arg(QFileInfo(path).fileName()));
    recordingLabel->setToolTip(QDir::toNativeSeparators(path));
    // Hides the whole status bar, and the label and button with it, so the text set for an empty
    // path is not seen.
    statusBar()->setVisible(isRecording());
}
