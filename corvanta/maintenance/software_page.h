// The Software page: shows the printer's system software version and sends
// a system software update file to it, after the user confirmed the printer
// and the file, with a progress dialog while it runs. A file that does not
// fit the printer (another model's, older than what it runs, the version it
// runs) is refused, unless the user, asked, lifts that refusal.
#pragma once

#include "software_update_operation.h"

#include <veracomms/veracomms.h>

#include <QString>
#include <QWidget>

#include <memory>

struct KeySets;
class PageHost;
class PrinterRequests;
class UpdateProgressDialog;

namespace Ui {
class SoftwarePage;
}

class SoftwarePage : public QWidget {
    Q_OBJECT

public:
    SoftwarePage(KeySets& keySets, PageHost& host, PrinterRequests& requests, QWidget* parent = nullptr);
    ~SoftwarePage() override;

    // An update is on its way to the printer (from the question until its completion).
    bool updateRunning() const { return progress != nullptr; }

public slots:
    void browseSoftware();
    void uploadSoftware();
    void readSoftware();

    // Called by the window when this page's settings read completes.
    void updateSoftwareTabFromMap();
    // The update's answer.
    void handleUpdateSoftwareResult(bool commsOk, QString resultingError);
    // The printer's answer to the version read that follows an update: it
    // has restarted, and Upload comes back.
    void handleVersionReadAfterUpdate(bool commsOk, QString resultingError);
    // Upload comes back after the worker rejected the file, after the printer
    // refused the update, and after a new connection.
    void enableSoftwareUpload();
    // The worker refused the file before sending anything (and said why).
    void handleInvalidSoftwareUpdate();
    // Bytes of the running update sent so far; other transfers are ignored.
    void showTransferProgress(qint64 done, qint64 total);

private:
    // One press of Upload: the file, what is known of the printer, and the
    // refusals the user has lifted so far.
    struct Attempt {
        QString path;
        PrinterFacts facts;
        SoftwareUpdateChoices choices;
    };
    // What the check of the file found.
    struct Checked {
        Prepared<SoftwareUpdate> update;
        SoftwareOverride overridable = SoftwareOverride::None; // a refusal the user may lift
    };

    // Checks the file off the GUI thread, then goes on with sendPreparedUpdate.
    void prepareUpdate(const Attempt& attempt);
    // Asks, then sends; or asks whether to lift the refusal and checks again.
    void sendPreparedUpdate(Attempt attempt, const Checked& checked);
    // Asks, with No as the default, whether to lift the refusal of `rule`.
    bool askToOverride(const QString& refusal, SoftwareOverride rule);
    bool confirmUpdate(const QString& path);
    // The model the identity read reported and the version this page's read
    // reported, each unknown while its read is still out.
    PrinterFacts printerFacts() const;
    QString connectedPrinterText() const;
    // Locks the page and shows the progress dialog while an update runs.
    void setUpdateRunning(bool running);

    std::unique_ptr<Ui::SoftwarePage> ui;
    KeySets& keySets;
    PageHost& host;
    PrinterRequests& requests;
    std::unique_ptr<UpdateProgressDialog> progress; // only while an update runs
};
