// The dialog shown while a software update goes to the printer. A half-sent
// update cannot be taken back, so neither Escape nor the window manager's
// close button dismisses it: it stays until the window says the update has
// ended. When no byte has moved for a while it says so, so that a printer
// that stopped taking data is not mistaken for a slow transfer.
#pragma once

#include <QElapsedTimer>
#include <QProgressDialog>
#include <QTimer>

class UpdateProgressDialog : public QProgressDialog {
    Q_OBJECT

public:
    explicit UpdateProgressDialog(QWidget* parent);

    // Bytes sent so far of `total`; 0 of 0 before the first report.
    void report(qint64 done, qint64 total);
    // How long no byte may move before the dialog says so.
    void setStallNoticeAfter(int milliseconds) { stallNoticeMs = milliseconds; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

public slots:
    void reject() override;

private:
    void showState();

    qint64 sent = 0;
    qint64 size = 0;
    int stallNoticeMs = 15000;
    QElapsedTimer sinceLastByte;
    QTimer stallCheck;
    bool stalled = false;
};
