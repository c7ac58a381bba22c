// The Statistics page: the printer's card counters and cleaning state, and
// the two cleaning settings (cards between cleaning prompts, feeding the
// cleaning card from the rear).
#pragma once

#include <veracomms/veracomms.h>

#include <QString>
#include <QWidget>

#include <memory>

struct KeySets;
class PageHost;
class PrinterRequests;
namespace Ui {
class StatisticsPage;
}

class StatisticsPage : public QWidget {
    Q_OBJECT

public:
    StatisticsPage(KeySets& keySets, PageHost& host, PrinterRequests& requests, QWidget* parent = nullptr);
    ~StatisticsPage() override;

    // A settings request on the statistics key set completed successfully
    // while this page is visible: unlock the page and show the printer's answer.
    void settingsRequestCompleted();

    void updateStatisticsTabFromMap();
    void updateMapFromStatisticsTab();

public slots:
    void readStatistics();
    void writeStatistics();

private:
    void showOverdue(bool overdue);

    std::unique_ptr<Ui::StatisticsPage> ui;
    KeySets& keySets;
    PageHost& host;
    PrinterRequests& requests;
};
