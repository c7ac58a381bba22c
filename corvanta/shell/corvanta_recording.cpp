// Menu -> "Record this session...": the file chosen, the worker told to record
// every session into it (it writes the file on its own thread, as the frames
// come), and the marker in the status bar for as long as it runs.
#include "corvanta.h"

#include "dealer_worker.h"
#include "page_support/dialog_folder.h"
#include "ui_corvanta.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>

void Corvanta::followRecording(QObject* worker)
{
    auto* recorder = qobject_cast<Worker*>(worker);
    connect(this, &Corvanta::recordingWanted, recorder, &Worker::startRecording);
    connect(this, &Corvanta::recordingStopWanted, recorder, &Worker::stopRecording);
    connect(recorder, &Worker::recordingStarted, this, [this](QString path, QString problem) {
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
    const QString suggested
        = QDir(dialogStartFolder(remembered))
              .filePath(
                  QStringLiteral("Session_%1.jsonl")
                      .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"))));
    const QString path = QFileDialog::getSaveFileName(
        this, tr("Record this session"), suggested, tr("Field recordings (*.jsonl)"));
    if (path.isEmpty())
        return;
    settings.setValue(QStringLiteral("recordingDialogDirName"), QFileInfo(path).absolutePath());
    startRecording(path);
}

void Corvanta::startRecording(const QString& path)
{
    if (isRecording() || recordingAsked)
        return;
    recordingAsked = true;
    emit recordingWanted(path, QStringLiteral("corvanta " CORVANTA_VERSION));
}

void Corvanta::stopRecording()
{
    if (isRecording())
        emit recordingStopWanted();
}

void Corvanta::showRecording(const QString& path)
{
    recordingPath = path;
    ui->actionRecordSession->setText(isRecording() ? tr("Stop recording") : tr("Record this session..."));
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
    statusBar()->setVisible(isRecording());
}
