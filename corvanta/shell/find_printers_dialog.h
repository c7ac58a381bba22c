// "Find on network": proposes this computer's own network, shows the range
// before anything is tried, searches it off the GUI thread with progress and
// a Stop button, and lists every address tried: the printers that answered
// first, then the others with the reason; picking a printer gives its address
// to the Connection tab. The table (with the counters of the
// inventory) can be saved as CSV or JSON.
#pragma once

#include "fleet_scan.h"

#include <QDialog>

#include <atomic>
#include <memory>
#include <vector>

namespace Ui {
class FindPrintersDialog;
}

class FindPrintersDialog : public QDialog {
    Q_OBJECT

public:
    explicit FindPrintersDialog(QWidget* parent = nullptr);
    ~FindPrintersDialog() override;

    // The address of the printer picked; empty when none is.
    QString selectedAddress() const;
    // Shorter deadlines and bounds, for tests.
    void setScanOptions(const ScanOptions& options) { scanOptions = options; }
    // Writes the table to `path`: JSON when it ends in .json, else CSV. False
    // with the reason shown in the dialog.
    bool saveTable(const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void proposeRange();
    void startSearch();
    void stopSearch();
    void showProgress(std::size_t done, std::size_t total);
    void showResults(std::vector<ProbeResult> found);
    void chooseTableFile();
    void updateButtons();

    std::unique_ptr<Ui::FindPrintersDialog> ui;
    ScanOptions scanOptions;
    // Shared with the search under way, which outlives a dialog closed meanwhile.
    std::shared_ptr<std::atomic<bool>> cancel;
    std::vector<ProbeResult> results;
};
