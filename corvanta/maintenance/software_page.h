// The Software page: shows the printer's system software version and sends
// a system software update file to it, after the user confirmed the printer
// and the file, with a progress dialog while it runs.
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
    // Upload comes back after the worker rejected the file and after a new connection.
    void enableSoftwareUpload();
    // The worker refused the file before sending anything (and said why).
    void handleInvalidSoftwareUpdate();
    // Bytes of the running update sent so far; other transfers are ignored.
    void showTransferProgress(qint64 done, qint64 total);

private:
    // Asks, then sends: the file as prepared off the GUI thread.
    void sendPreparedUpdate(const Prepared<SoftwareUpdate>& update);
    bool confirmUpdate(const QString& path);
    QString connectedPrinterText() const;
    // Locks the page and shows the progress dialog while an update runs.
    void setUpdateRunning(bool running);

    std::unique_ptr<Ui::SoftwarePage> ui;
    KeySets& keySets;
    PageHost& host;
    PrinterRequests& requests;
    std::unique_ptr<UpdateProgressDialog> progress; // only while an update runs
};
