// The Sensors page: live readings of the printer's measured values and
// optical sensors. It has no controls; the window's heartbeat reads it.
#pragma once

#include <veracomms/veracomms.h>

#include <QString>
#include <QWidget>

#include <memory>
#include <string>

class QLineEdit;
struct KeySets;
class PageHost;
class PrinterRequests;

namespace Ui {
class SensorsPage;
}

class SensorsPage : public QWidget {
    Q_OBJECT

public:
    SensorsPage(KeySets& keySets, PageHost& host, PrinterRequests& requests, QWidget* parent = nullptr);
    ~SensorsPage() override;

public slots:
    void readSensors();
    // Called by the window when this page's settings read completes.
    void updateSensorsTabFromMap();
    // The hopper-and-exit sensors exist on some board types only.
    void showHopperSensors(bool show);

private:
    void showOptoState(QLineEdit* edit, const std::string& key);

    std::unique_ptr<Ui::SensorsPage> ui;
    KeySets& keySets;
    PageHost& host;
    PrinterRequests& requests;
};
