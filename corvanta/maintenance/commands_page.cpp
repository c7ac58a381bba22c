/*
 * Turns each button press into one request to the printer and reports how it ended. A slot checks
 * or asks first, disables the page's controls, then hands PrinterRequests a completion that names
 * a handler of this page; that handler enables the controls again before anything else that shows
 * or asks. Restoring settings chains two requests: the optional backup read fills backupSettings,
 * its handler writes the file opened beforehand, and only then comes the question that leads to
 * the restore. Where a failed exchange ends the connection, the handler calls printerDisconnect; a
 * failed report fetch does not.
 */
#include "commands_page.h"

#include "backup_document.h"
#include "backup_offer.h"
#include "error_record.h"
#include "key_sets.h"
#include "output_file.h"
#include "page_support/destructive_question.h"
#include "page_support/dialog_folder.h"
#include "page_support/page_host.h"
#include "requests/printer_requests.h"
#include "setting_catalogue.h"
#include "ui_commands_page.h"
#include "upload_file_check.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>

namespace {

// Rows of the combo box, counted from 0, not the action numbers the printer gets: moveCard sends
// the row plus one, so the contact row 1 goes out as 2 and the contactless row 2 as 3. Reordering
// the entries changes both the capability check and what is sent.
constexpr int moveCardComboToContact = 1;
constexpr int moveCardComboToContactless = 2;
// The network settings among a backup's answer only as fast as the Network page's.
constexpr unsigned backupReadTimeoutMs = 15000;

} // namespace

// The key sets, host and requests are kept as references, so they must outlive the page.
CommandsPage::CommandsPage(KeySets& keySets, PageHost& host, PrinterRequests& requests, QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::CommandsPage>())
    , keySets(keySets)
    , host(host)
    , requests(requests)
{
    // Creates the widgets that the connections below take as senders, so it has to come first.
    ui->setupUi(this);

    connect(ui->moveCardPushButton, &QPushButton::clicked, this, &CommandsPage::moveCard);
    connect(ui->ejectPushButton, &QPushButton::clicked, this, &CommandsPage::ejectCard);
    connect(ui->powerDownPushButton, &QPushButton::clicked, this, &CommandsPage::powerDown);
    connect(ui->rebootPushButton, &QPushButton::clicked, this, &CommandsPage::restart);
    connect(ui->loadPushButton, &QPushButton::clicked, this, &CommandsPage::loadAll);
    connect(ui->browsePrnPushButton, &QPushButton::clicked, this, &CommandsPage::browsePrn);
    connect(ui->sendPrnPushButton, &QPushButton::clicked, this, &CommandsPage::sendPrn);
    connect(ui->downloadReportPushButton, &QPushButton::clicked, this, &CommandsPage::getReport);
    // Fires for typed text and for the path browsePrn sets, so neither has to update the send
    // button itself.
    connect(ui->prnLineEdit, &QLineEdit::textChanged, this, &CommandsPage::validateSelectedPrnFile);
}

// Defined here because the header only forward-declares Ui::CommandsPage and OutputFile, and a
// unique_ptr needs the complete type to delete its object.
CommandsPage::~CommandsPage() = default;

void CommandsPage::enableCommandButtons(bool enable)
{
    // Disabling the PRN group box disables its children with it. Enabling it again leaves a child
    // disabled that was disabled on its own account, so the state a widget in the box was given
    // separately survives a request.
    for (QWidget* widget : std::initializer_list<QWidget*> { ui->moveCardComboBox, ui->moveCardPushButton,
             ui->ejectPushButton, ui->powerDownPushButton, ui->rebootPushButton, ui->loadPushButton,
             ui->downloadReportPushButton, ui->prnGroupBox })
        widget->setEnabled(enable);
}

void CommandsPage::moveCard()
{
    const int index = ui->moveCardComboBox->currentIndex();
    const bool toEncoder = index == moveCardComboToContact || index == moveCardComboToContactless;
    // A capability the identity read has not brought back yet counts as
    // unknown, like a missing key: the printer itself refuses what it cannot do.
    const Kestrum::KeyValStore& identity = keySets.identityMap;
    const bool identityKnown = !host.keySetInUse(identity);
    // The map is searched only when no request holds it, as a worker may be writing to it.
    // Otherwise the result is end(), which the check below takes as no objection.
    const auto chip = identityKnown ? identity.find("id-capability-chip") : identity.end();
    // Only the exact text "false" refuses, and only for the two encoder rows; a missing key or
    // another value lets the request go out.
    if (toEncoder && chip != identity.end() && chip->second == "false") {
        QMessageBox::information(window(), tr("Unsupported Operation Requested"),
            tr("This model of printer does not support the requested operation."), QMessageBox::Ok);
        return;
    }
    enableCommandButtons(false);
    requests.moveCard(host.currentPrinterName(), index + 1, { this, &CommandsPage::handleMoveCardResult });
}

void CommandsPage::ejectCard()
{
    // Shares the move request and its completion, but needs no capability check because no encoder
    // is involved.
    requests.moveCard(host.currentPrinterName(), static_cast<int>(Kestrum::MoveCardAction::Eject),
        { this, &CommandsPage::handleMoveCardResult });
}

bool CommandsPage::confirm(const QString& title, const QString& text)
{
    return askBeforeDestroying(host, window(), title, text + tr("\nAre you sure you wish to proceed?"));
}

void CommandsPage::powerDown()
{
    if (!confirm(tr("Power down"),
            tr("Power down switches the printer off; it can only be switched on again at the printer.")))
        return;
    enableCommandButtons(false);
    // The completion does not say which of the two actions it answers, so the choice is noted
    // before the request goes out. The disabled buttons keep the other action from overwriting it
    // meanwhile.
    powerAction = Kestrum::PowerDownAction::ShutDown;
    host.logMessage(tr("Switching the printer off..."));
    requests.powerDown(host.currentPrinterName(), static_cast<int>(powerAction),
        { this, &CommandsPage::handlePowerDownResult });
}

void CommandsPage::restart()
{
    if (!confirm(tr("Restart"),
            tr("Restart stops whatever the printer is doing and starts it again; it does not answer until it "
               "has started.")))
        return;
    enableCommandButtons(false);
    powerAction = Kestrum::PowerDownAction::Reboot;
    host.logMessage(tr("Restarting the printer..."));
    requests.powerDown(host.currentPrinterName(), static_cast<int>(powerAction),
        { this, &CommandsPage::handlePowerDownResult });
}

void CommandsPage::loadAll()
{
    // Save and Skip both end in restoreFactorySettings, which asks its own question, so no choice
    // here restores anything by itself.
    switch (offerBackup(window())) {
    case BackupChoice::Save:
        saveBackupThenRestore();
        return;
    case BackupChoice::Skip:
        restoreFactorySettings();
        return;
    case BackupChoice::Cancel:
        return;
    }
}

void CommandsPage::saveBackupThenRestore()
{
    const QString path = QFileDialog::getSaveFileName(window(), tr("Save settings backup as..."),
        suggestedFile(QStringLiteral("Settings_"), QStringLiteral(".json")), tr("Settings backups (*.json)"));
    // Giving up the file dialog ends the whole operation, the restore included; it does not fall
    // back to restoring without a backup.
    if (path.isEmpty())
        return;
    // Opened before the printer is asked anything: a place that cannot take
    // the backup stops here, and a regular file is replaced only once complete.
    // Settings carry serials and network details: owner only, as the tool's.
    auto file = std::make_unique<OutputFile>(path, FileAccess::OwnerOnly, ReaderWait::Refuse);
    QString problem;
    if (!file->open(&problem)) {
        logBackupNotSaved(problem);
        return;
    }
    // Held in a member because the read finishes long after this function returns;
    // handleBackupReadResult takes it over.
    backupFile = std::move(file);
    // The keys say what to read and the empty values are where the answers go. Clearing first
    // keeps answers of an earlier backup out of this one. The request gets the map's address, so
    // the map must be left alone until the completion arrives.
    backupSettings.clear();
    for (const std::string& key : pageSettingKeys())
        backupSettings.emplace(key, std::string());
    enableCommandButtons(false);
    host.logMessage(tr("Reading the printer's settings for the backup..."));
    requests.readSettingsWithTimeout(host.currentPrinterName(), &backupSettings, backupReadTimeoutMs,
        { this, &CommandsPage::handleBackupReadResult });
}

// Second half of the backup. Every failure returns before the restore is asked for, so the
// settings are not replaced after a backup that could not be read or written.
void CommandsPage::handleBackupReadResult(bool commsOk, QString resultingError)
{
    // Moved into a local so that each way out closes this attempt's file and leaves the member
    // empty for the next one.
    const std::unique_ptr<OutputFile> file = std::move(backupFile);
    enableCommandButtons(true);
    if (!commsOk) {
        host.logError(tr("The settings backup was not saved: the printer stopped answering. Nothing was "
                         "restored; connect again and try again."));
        host.printerDisconnect();
        return;
    }
    host.storeErrorRecord(resultingError);
    const QByteArray text = backupText(backupSettings);
    QString problem;
    if (!file->commit(text.constData(), text.size(), &problem)) {
        logBackupNotSaved(problem);
        return;
    }
    // The backup and the report share one remembered folder, so the next report dialog starts here
    // as well.
    host.setFolder(PageHost::Folder::Report, QFileInfo(file->path()).absolutePath());
    host.logMessage(tr("Saved a backup of %1 settings to %2; \"corvanta-cli restore\" puts them back.")
                        .arg(QString::number(backupSettings.size()), QDir::toNativeSeparators(file->path())));
    // Reached only after a successful commit. Answering No to the question that follows still
    // leaves the saved backup in place.
    restoreFactorySettings();
}

void CommandsPage::logBackupNotSaved(const QString& problem)
{
    host.logError(
        tr("The settings backup was not saved: %1 Nothing was restored; choose another place for the "
           "backup and try again.")
            .arg(problem));
}

void CommandsPage::restoreFactorySettings()
{
    if (!confirm(tr("Restore settings"),
            tr("Restore settings will restore the printer's settings back to what they were when it "
               "left the factory.")))
        return;
    // Needed again after a backup, since handleBackupReadResult has just enabled the controls.
    enableCommandButtons(false);
    host.logMessage(tr("Restoring the factory settings..."));
    requests.loadAll(host.currentPrinterName(), static_cast<int>(Kestrum::Store::Shipped),
        { this, &CommandsPage::handleLoadAllResult });
}

void CommandsPage::getReport()
{
    host.logMessage(tr("Querying the printer for its report..."));
    enableCommandButtons(false);
    requests.getReport(host.currentPrinterName(), { this, &CommandsPage::handleGetReportResult });
}

void CommandsPage::browsePrn()
{
    const QString path = QFileDialog::getOpenFileName(window(), tr("Choose PRN file"),
        dialogStartFolder(host.folder(PageHost::Folder::Prn)), tr("PRN files (*.prn)"));
    if (path.isEmpty())
        return;
    // Remembered as soon as a file is picked, whether or not it is sent later; a report's folder
    // is remembered only after a successful save.
    host.setFolder(PageHost::Folder::Prn, QFileInfo(path).absolutePath());
    ui->prnLineEdit->setText(path);
}

void CommandsPage::validateSelectedPrnFile()
{
    // A cheap test on each change of the text: something exists at that path. The file may change
    // or vanish before the click, so sendPrn checks it again with uploadFileProblem.
    ui->sendPrnPushButton->setEnabled(QFile::exists(ui->prnLineEdit->text()));
}

void CommandsPage::sendPrn()
{
    const QString path = ui->prnLineEdit->text();
    const QString problem = uploadFileProblem(path);
    if (!problem.isEmpty()) {
        host.logError(problem);
        return;
    }
    enableCommandButtons(false);
    requests.sendPrn(host.currentPrinterName(), path, { this, &CommandsPage::handleSendPrnResult });
}

// Also the common ending of the power and restore handlers, which pass 0 for the position because
// it is not used. The controls are enabled before a disconnect, so this handler does not undo a
// state the disconnect sets.
void CommandsPage::handleMoveCardResult(bool commsOk, int, QString resultingError)
{
    enableCommandButtons(true);
    if (commsOk)
        host.storeErrorRecord(resultingError);
    else
        host.printerDisconnect();
}

void CommandsPage::handlePowerDownResult(bool commsOk, QString resultingError)
{
    const bool restart = powerAction == Kestrum::PowerDownAction::Reboot;
    // Logged before the shared ending below, so the outcome is in the log before a lost connection
    // is dealt with.
    logEnding(commsOk, resultingError,
        restart ? tr("The printer is restarting; it answers again once it has started.")
                : tr("The printer is switching off; switch it on at the printer to use it again."),
        restart ? tr("The printer did not restart") : tr("The printer did not switch off"));
    handleMoveCardResult(commsOk, 0, resultingError);
}

void CommandsPage::handleLoadAllResult(bool commsOk, QString resultingError)
{
    logEnding(commsOk, resultingError, tr("The printer's factory settings are restored."),
        tr("The factory settings were not restored"));
    handleMoveCardResult(commsOk, 0, resultingError);
}

// Three endings: no communication, an error record from the printer, or success. A restart refused
// by the printer reads "The printer did not restart: " followed by the record's explanation; an
// empty record with working communication logs the success text.
void CommandsPage::logEnding(
    bool commsOk, const QString& resultingError, const QString& success, const QString& failure)
{
    if (!commsOk)
        host.logError(tr("%1: the printer stopped answering. Check that it is on and connected, then connect "
                         "again.")
                          .arg(failure));
    else if (!resultingError.isEmpty())
        host.logError(tr("%1: %2").arg(failure, ErrorRecord::parse(resultingError).explanation()));
    else
        host.logMessage(success);
}

// This completion carries no error text, so there is no record to store or explain here.
void CommandsPage::handleSendPrnResult(bool commsOk)
{
    enableCommandButtons(true);
    if (!commsOk)
        host.printerDisconnect();
}

QString CommandsPage::reportFolder() const
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The documents folder counts only if it exists, because Qt may name a location that has not
    // been created; home is the last resort.
    return dialogStartFolder(host.folder(PageHost::Folder::Report),
        !documents.isEmpty() && QDir(documents).exists() ? documents : QDir::homePath());
}

void CommandsPage::handleGetReportResult(bool commsOk, QByteArray reportData, QString resultingError)
{
    enableCommandButtons(true);
    if (!commsOk) {
        // The report is optional; a failed fetch keeps the connection.
        host.logError(tr("The printer's report could not be fetched. Check the connection and try again."));
        return;
    }
    // Stored before the empty check, so the printer's error is recorded whether or not a report
    // came with it.
    host.storeErrorRecord(resultingError);
    if (reportData.isEmpty()) {
        host.logError(resultingError.isEmpty()
                ? tr("The printer sent no report.")
                : tr("The printer sent no report: %1").arg(ErrorRecord::parse(resultingError).explanation()));
        return;
    }

    saveReport(reportData, suggestedFile(QStringLiteral("Query_"), QStringLiteral(".zip")));
}

// An identity read still out may be writing the serial; the name goes without
// it then. The serial is the printer's text: it must not lead the file out of
// the folder (a "/") nor make a name the system refuses.
QString CommandsPage::suggestedFile(const QString& prefix, const QString& suffix) const
{
    const Kestrum::KeyValStore& identity = keySets.identityMap;
    // With a serial of A123 that needs no change, a report is offered as Query_A123.zip; without a
    // serial, as Query_.zip.
    const auto serial = host.keySetInUse(identity) ? identity.end() : identity.find("id-printer-serial");
    return reportFolder() + QLatin1Char('/') + prefix
        + (serial == identity.end() ? QString()
                                    : fileNamePartFromPrinterText(QString::fromStdString(serial->second)))
        + suffix;
}

// Asks where to put the report until it is saved or the user gives up: the
// report was fetched once and is kept for another place after a failure.
void CommandsPage::saveReport(const QByteArray& report, QString suggested)
{
    // Left only by a cancelled dialog or a completed save.
    for (;;) {
        const QString path = QFileDialog::getSaveFileName(
            window(), tr("Save report file as..."), suggested, tr("ZIP files (*.zip)"));
        if (path.isEmpty()) {
            host.logMessage(tr("Report not saved."));
            return;
        }
        host.logMessage(tr("Saving report..."));
        // A regular file is replaced only once the report is complete; a pipe or
        // a device chosen in the dialog is written into, and one nobody reads is
        // refused rather than hanging the window.
        OutputFile file(path, FileAccess::Shared, ReaderWait::Refuse);
        QString problem;
        // A failed open skips the commit, and problem then holds the reason from whichever step
        // failed.
        if (file.open(&problem) && file.commit(report.constData(), report.size(), &problem)) {
            // Only a folder that took the file is offered next time.
            host.setFolder(PageHost::Folder::Report, QFileInfo(path).absolutePath());
            host.logMessage(tr("Report saved to %1.").arg(QDir::toNativeSeparators(path)));
            return;
        }
        host.logError(tr("Failed to save the report: %1 The report is kept: choose another place for it, or "
                         "cancel to drop it.")
                          .arg(problem));
        // The next dialog opens on the path that just failed, so the user can alter it instead of
        // starting over.
        suggested = path;
    }
}
