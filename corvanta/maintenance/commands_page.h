// The Commands page: moves and ejects cards, powers the printer down or
// restarts it, restores its factory settings (after offering a backup of the
// present ones), saves its diagnostic report and sends a prepared print (PRN)
// file.
#pragma once

#include <veracomms/veracomms.h>

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <memory>

struct KeySets;
class OutputFile;
class PageHost;
class PrinterRequests;

namespace Ui {
class CommandsPage;
}

class CommandsPage : public QWidget {
    Q_OBJECT

public:
    CommandsPage(KeySets& keySets, PageHost& host, PrinterRequests& requests, QWidget* parent = nullptr);
    ~CommandsPage() override;

public slots:
    void moveCard();
    void ejectCard();
    void powerDown();
    void restart();
    void loadAll();
    void getReport();
    void browsePrn();
    void validateSelectedPrnFile();
    void sendPrn();

    void handleMoveCardResult(bool commsOk, int resultingPosition, QString resultingError);
    void handlePowerDownResult(bool commsOk, QString resultingError);
    void handleLoadAllResult(bool commsOk, QString resultingError);
    // The backup's settings are read: saved, then the restore is asked for.
    void handleBackupReadResult(bool commsOk, QString resultingError);
    void handleSendPrnResult(bool commsOk);
    void handleGetReportResult(bool commsOk, QByteArray reportData, QString resultingError);

    // The page's busy state; the window's enableCommandButtons lands here.
    void enableCommandButtons(bool enable);

private:
    // Where the save dialogs of the report and the settings backup start: the
    // remembered folder, else the user's documents (or home) folder.
    QString reportFolder() const;
    // `prefix` + the printer's serial + `suffix` in that folder; without the
    // serial while an identity read may be writing it.
    QString suggestedFile(const QString& prefix, const QString& suffix) const;
    // Asks where to save the backup, opens the file and reads the settings.
    void saveBackupThenRestore();
    // `problem` names the file and why it could not be written.
    void logBackupNotSaved(const QString& problem);
    // The question (default No), then the restore.
    void restoreFactorySettings();
    void saveReport(const QByteArray& report, QString suggested);
    // Yes/No box: `text`, then the question whether to proceed.
    bool confirm(const QString& title, const QString& text);
    // The line that says how a restart, power down or restore ended.
    void logEnding(
        bool commsOk, const QString& resultingError, const QString& success, const QString& failure);

    std::unique_ptr<Ui::CommandsPage> ui;
    KeySets& keySets;
    PageHost& host;
    PrinterRequests& requests;
    // The power button whose request is out (both answer through one completion).
    Kestrum::PowerDownAction powerAction = Kestrum::PowerDownAction::ShutDown;
    // The backup being taken: the file opened before the read, and the
    // settings the worker fills (a set of this page's own, so the window's
    // refresh of the visible page leaves its answer to this page).
    std::unique_ptr<OutputFile> backupFile;
    Kestrum::KeyValStore backupSettings;
};
