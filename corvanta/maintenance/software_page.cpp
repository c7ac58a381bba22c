#include "software_page.h"

#include "error_record.h"
#include "key_sets.h"
#include "page_support/destructive_question.h"
#include "page_support/dialog_folder.h"
#include "page_support/off_gui_thread.h"
#include "page_support/page_host.h"
#include "requests/printer_requests.h"
#include "ui_software_page.h"
#include "update_progress_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

// The printer restarts into the new software; its answer to the version read
// may take this long.
constexpr unsigned versionReadAfterUpdateTimeoutMs = 60000;

} // namespace

SoftwarePage::SoftwarePage(KeySets& keySets, PageHost& host, PrinterRequests& requests, QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::SoftwarePage>())
    , keySets(keySets)
    , host(host)
    , requests(requests)
{
    ui->setupUi(this);

    // Other transfers report progress as well; without an update under way the page ignores them.
    connect(&requests, &PrinterRequests::transferProgress, this, &SoftwarePage::showTransferProgress);

    connect(ui->softwareBrowsePushButton, &QPushButton::clicked, this, &SoftwarePage::browseSoftware);
    connect(ui->softwareUploadPushButton, &QPushButton::clicked, this, &SoftwarePage::uploadSoftware);
    connect(ui->refreshSoftwarePushButton, &QPushButton::clicked, this, &SoftwarePage::readSoftware);
}

SoftwarePage::~SoftwarePage() = default;

void SoftwarePage::browseSoftware()
{
    const QString path = QFileDialog::getOpenFileName(window(), tr("Choose system software file"),
        dialogStartFolder(host.folder(PageHost::Folder::Software)),
        tr("Software update files (*.bin *.prn)"));
    if (path.isEmpty())
        return;
    host.setFolder(PageHost::Folder::Software, QFileInfo(path).absolutePath());
    ui->softwareLineEdit->setText(path);
}

void SoftwarePage::uploadSoftware()
{
    // A software update ties the printer up for minutes; a file that cannot
    // be one is refused here rather than after the transfer has started. The
    // file may be large or on a slow disk: it is read off the GUI thread, and
    // Upload waits meanwhile.
    ui->softwareUploadPushButton->setEnabled(false);
    prepareUpdate(Attempt { ui->softwareLineEdit->text(), printerFacts(), SoftwareUpdateChoices {} });
}

void SoftwarePage::prepareUpdate(const Attempt& attempt)
{
    prepareOffGuiThread(
        this,
        [attempt] {
            Checked checked;
            checked.update
                = prepareSoftwareUpdate(attempt.path, attempt.choices, attempt.facts, &checked.overridable);
            // The worker reads the file again itself; the bytes are not kept
            // on this side while the user answers.
            checked.update.request.image = {};
            return checked;
        },
        [this, attempt](const Checked& checked) { sendPreparedUpdate(attempt, checked); });
}

namespace {

// Lifts the refusal of `rule`; false when it was lifted already, so that a
// rule that refuses again is not asked about again.
bool lift(SoftwareUpdateChoices& choices, SoftwareOverride rule)
{
    bool* choice = nullptr;
    switch (rule) {
    case SoftwareOverride::Force:
        choice = &choices.force;
        break;
    case SoftwareOverride::AllowOlder:
        choice = &choices.allowOlder;
        break;
    case SoftwareOverride::Reinstall:
        choice = &choices.reinstall;
        break;
    case SoftwareOverride::None:
        return false;
    }
    if (*choice)
        return false;
    *choice = true;
    return true;
}

} // namespace

void SoftwarePage::sendPreparedUpdate(Attempt attempt, const Checked& checked)
{
    const Prepared<SoftwareUpdate>& update = checked.update;
    if (!update.ready()) {
        // Once one refusal is lifted the file is checked again: an image may
        // be both for another model and older than what the printer runs.
        if (lift(attempt.choices, checked.overridable)
            && askToOverride(update.refusal, checked.overridable)) {
            prepareUpdate(attempt);
            return;
        }
        host.logError(update.refusal);
        enableSoftwareUpload();
        return;
    }
    const QString& path = update.request.path;
    if (!confirmUpdate(path)) {
        enableSoftwareUpload();
        return;
    }
    setUpdateRunning(true);
    host.logMessage(tr("Sending the software update %1 to %2...")
                        .arg(QFileInfo(path).fileName(), connectedPrinterText()));
    requests.updateSoftware(host.currentPrinterName(), path,
        { this, &SoftwarePage::handleUpdateSoftwareResult },
        { this, &SoftwarePage::handleInvalidSoftwareUpdate });
}

// The refusal says what the check found; the question puts what it decided
// (nothing was sent) to the user instead. Yes sends what the printer may not
// start from, so No is the default.
bool SoftwarePage::askToOverride(const QString& refusal, SoftwareOverride rule)
{
    const QString nothingSent = QStringLiteral("; nothing was sent.");
    const QString finding
        = refusal.endsWith(nothingSent) ? refusal.chopped(nothingSent.size()) + QLatin1Char('.') : refusal;
    QString title;
    QString question;
    switch (rule) {
    case SoftwareOverride::Force:
        title = tr("Not an update for this printer");
        question = tr("Send it anyway?");
        break;
    case SoftwareOverride::AllowOlder:
        title = tr("Older software");
        question = tr("Install the older version anyway?");
        break;
    case SoftwareOverride::Reinstall:
        title = tr("Software already installed");
        question = tr("Install it again?");
        break;
    case SoftwareOverride::None:
        return false;
    }
    // Declined, the refusal itself is logged.
    return askBeforeDestroying(window(), title, finding + QStringLiteral("\n\n") + question);
}

// Re-flashing the wrong printer, or with the wrong file, does harm: the user
// sees both before anything is sent.
bool SoftwarePage::confirmUpdate(const QString& path)
{
    const QFileInfo file(path);
    return askBeforeDestroying(host, window(), tr("Update printer software"),
        tr("Send this software update to %1?\n\nFile: %2\nFolder: %3\n\nThe printer restarts when the update "
           "is done. Do not switch it off or disconnect it until then.")
            .arg(connectedPrinterText(), file.fileName(), QDir::toNativeSeparators(file.absolutePath())));
}

PrinterFacts SoftwarePage::printerFacts() const
{
    Kestrum::KeyValStore known;
    const auto take = [this, &known](const Kestrum::KeyValStore& keySet, const char* key) {
        const auto it = host.keySetInUse(keySet) ? keySet.end() : keySet.find(key);
        if (it != keySet.end())
            known[key] = it->second;
    };
    take(keySets.identityMap, "id-model-name");
    take(keySets.softwareMap, "id-version-system");
    return printerFactsFrom(known);
}

QString SoftwarePage::connectedPrinterText() const
{
    // An identity read still out may be writing the set: the printer is then
    // named as unknown rather than by half-written values.
    const Kestrum::KeyValStore& identity = keySets.identityMap;
    const auto value = [this, &identity](const char* key) {
        const auto it = host.keySetInUse(identity) ? identity.end() : identity.find(key);
        return it == identity.end() ? QString() : QString::fromStdString(it->second);
    };
    const QString model = value("id-model-name");
    const QString serial = value("id-printer-serial");
    if (model.isEmpty() && serial.isEmpty())
        return tr("the connected printer");
    return tr("the printer %1, serial %2")
        .arg(model.isEmpty() ? tr("(model unknown)") : model, serial.isEmpty() ? tr("unknown") : serial);
}

void SoftwarePage::setUpdateRunning(bool running)
{
    for (QWidget* widget : std::initializer_list<QWidget*> {
             ui->softwareLineEdit, ui->softwareBrowsePushButton, ui->refreshSoftwarePushButton })
        widget->setEnabled(!running);
    if (running)
        ui->softwareUploadPushButton->setEnabled(false);
    if (!running) {
        progress.reset();
        return;
    }
    progress = std::make_unique<UpdateProgressDialog>(this);
    progress->show();
}

void SoftwarePage::showTransferProgress(qint64 done, qint64 total)
{
    if (progress)
        progress->report(done, total);
}

void SoftwarePage::readSoftware()
{
    requests.readSettings(host.currentPrinterName(), &keySets.softwareMap);
}

void SoftwarePage::updateSoftwareTabFromMap()
{
    ui->systemVersionLineEdit->setText(QString::fromStdString(keySets.softwareMap["id-version-system"]));
}

void SoftwarePage::handleUpdateSoftwareResult(bool commsOk, QString resultingError)
{
    // Upload waits until the printer has restarted into the new software and
    // answers again (or, once lost, until the next connection), and says so.
    setUpdateRunning(false);
    if (!commsOk) {
        host.logError(tr("The software update failed: the printer stopped answering. Check that it is on and "
                         "connected, connect again and repeat the update."));
        ui->softwareUploadPushButton->setToolTip(
            tr("The printer stopped answering during the update; connect again to repeat it."));
        host.printerDisconnect();
        return;
    }
    host.storeErrorRecord(resultingError);
    if (!resultingError.isEmpty()) {
        host.logError(tr("The printer refused the software update: %1")
                          .arg(ErrorRecord::parse(resultingError).explanation()));
        // Nothing was installed; another file may be tried at once.
        enableSoftwareUpload();
        return;
    }
    host.logMessage(tr("Software update sent; the printer restarts."));
    ui->softwareUploadPushButton->setToolTip(
        tr("The printer is restarting into the new software; Upload is offered again once it answers."));
    requests.readSettingsWithTimeout(host.currentPrinterName(), &keySets.softwareMap,
        versionReadAfterUpdateTimeoutMs, { this, &SoftwarePage::handleVersionReadAfterUpdate });
}

void SoftwarePage::handleVersionReadAfterUpdate(bool commsOk, QString resultingError)
{
    Q_UNUSED(resultingError)
    // A printer that did not come back is disconnected by the window; the
    // next connection offers Upload again.
    if (commsOk)
        enableSoftwareUpload();
}

void SoftwarePage::enableSoftwareUpload()
{
    ui->softwareUploadPushButton->setEnabled(true);
    ui->softwareUploadPushButton->setToolTip(QString());
}

void SoftwarePage::handleInvalidSoftwareUpdate()
{
    setUpdateRunning(false);
    enableSoftwareUpload();
}
