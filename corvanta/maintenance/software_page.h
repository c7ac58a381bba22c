// The Software page: shows the printer's system software version and sends
// a system software update file to it.
#pragma once

#include <veracomms/veracomms.h>

#include <QString>
#include <QWidget>

#include <memory>

struct KeySets;
class PageHost;

namespace Ui {
class SoftwarePage;
}

class SoftwarePage : public QWidget {
    Q_OBJECT

public:
    SoftwarePage(KeySets& keySets, PageHost& host, QWidget* parent = nullptr);
    ~SoftwarePage() override;

public slots:
    void browseSoftware();
    void uploadSoftware();
    void readSoftware();

    // Called by the window when this page's settings read completes.
    void updateSoftwareTabFromMap();
    void handleUpdateSoftwareResult(bool commsOk, QString resultingError);
    // Upload comes back after the worker rejected the file and after a new connection.
    void enableSoftwareUpload();

signals:
    void requestUpdateSoftware(QString name, QString updateFileName);
    void requestReadSettings(QString name, Kestrum::KeyValStore* settingsMap);

private:
    std::unique_ptr<Ui::SoftwarePage> ui;
    KeySets& keySets;
    PageHost& host;
};
