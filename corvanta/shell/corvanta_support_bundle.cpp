// Menu -> Save support bundle...: one file the user sends support by their
// own means (support_bundles/support_bundle.h). The file is chosen first, the
// bundle collected by the worker, then saved where the user said, readable
// by its owner only; the activity log says where it went or what failed.
#include "corvanta.h"
#include "ui_corvanta.h"

#include "output_file.h"
#include "page_support/dialog_folder.h"
#include "support_bundle_collect.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QProgressDialog>

void Corvanta::saveSupportBundle()
{
    if (!connected) {
        logError(tr("Connect to the printer first: the support bundle is read from it."));
        return;
    }
    const auto serial = keySets.identityMap.find("id-printer-serial");
    const QString suggested = dialogStartFolder(folder(PageHost::Folder::Report)) + QLatin1Char('/')
        + supportBundleFileName(
            serial == keySets.identityMap.end() ? QString() : QString::fromStdString(serial->second),
            QDateTime::currentDateTimeUtc());
    const QString path = QFileDialog::getSaveFileName(
        this, tr("Save support bundle as..."), suggested, tr("ZIP files (*.zip)"));
    if (path.isEmpty()) {
        logMessage(tr("Support bundle not saved."));
        return;
    }
    logMessage(tr("Collecting the support bundle..."));

    // The report is the long part: its transfer shows here until the bundle is in.
    QPointer<QProgressDialog> progress
        = new QProgressDialog(tr("Collecting the support bundle..."), QString(), 0, 0, this);
    progress->setObjectName(QStringLiteral("supportBundleProgressDialog"));
    progress->setWindowTitle(tr("Support bundle"));
    progress->setMinimumDuration(0);
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setAttribute(Qt::WA_DeleteOnClose);
    const QMetaObject::Connection shown = connect(
        &requests, &PrinterRequests::transferProgress, progress, [progress](qint64 done, qint64 total) {
            if (total > 0) {
                progress->setMaximum(1000);
                progress->setValue(int(done * 1000 / total));
            }
        });
    progress->show();

    QString log;
    for (const ActivityLog::Line& line : activityLog.lines())
        log += line.text + QLatin1Char('\n');
    requests.collectSupportBundle(currentPrinterName(), QStringLiteral("corvanta " CORVANTA_VERSION),
        log.toUtf8(),
        { this,
            [this, path, progress, shown](bool commsOk, QByteArray bundle, QString, QString resultingError) {
                disconnect(shown);
                if (progress)
                    progress->close();
                if (commsOk)
                    storeErrorRecord(resultingError);
                if (bundle.isEmpty()) {
                    logError(tr(
                        "No support bundle was saved: it could not be collected from the printer (the line "
                        "above says why). Check the printer and try again."));
                    return;
                }
                // A regular file is replaced only once complete; a pipe nobody
                // reads is refused rather than hanging the window.
                OutputFile file(path, FileAccess::OwnerOnly, ReaderWait::Refuse);
                QString problem;
                if (!file.open(&problem) || !file.commit(bundle.constData(), bundle.size(), &problem)) {
                    logError(tr(
                        "The support bundle could not be saved: %1 Choose another place and save it again.")
                                 .arg(problem));
                    return;
                }
                setFolder(PageHost::Folder::Report, QFileInfo(path).absolutePath());
                logMessage(supportBundleSavedSentence(QDir::toNativeSeparators(path), bundle.size()));
            } });
}
