// The Commands page: moves and ejects cards, powers the printer down or
// restarts it, restores its factory settings, saves its diagnostic report and
// sends a prepared print (PRN) file.
#pragma once

#include <veracomms/veracomms.h>

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <memory>

struct KeySets;
class PageHost;

namespace Ui {
class CommandsPage;
}

class CommandsPage : public QWidget {
    Q_OBJECT

public:
    CommandsPage(KeySets& keySets, PageHost& host, QWidget* parent = nullptr);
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
    void handleSendPrnResult(bool commsOk);
    void handleGetReportResult(bool commsOk, QByteArray reportData, QString resultingError);

    // The page's busy state; the window's enableCommandButtons lands here.
    void enableCommandButtons(bool enable);

signals:
    void requestMoveCard(QString name, int param);
    void requestPowerDown(QString name, int param);
    void requestLoadAll(QString name, int param);
    void requestSendPrn(QString name, QString filePath);
    void requestGetReport(QString name);

private:
    // Where the report's save dialog starts: the remembered folder, else the
    // user's documents (or home) folder.
    QString reportFolder() const;
    void saveReport(const QByteArray& report, QString suggested);
    // Yes/No box: `text`, then the question whether to proceed.
    bool confirm(const QString& title, const QString& text);
    // The line that says how a restart, power down or restore ended.
    void logEnding(
        bool commsOk, const QString& resultingError, const QString& success, const QString& failure);

    std::unique_ptr<Ui::CommandsPage> ui;
    KeySets& keySets;
    PageHost& host;
    // The power button whose request is out (both answer through one completion).
    Kestrum::PowerDownAction powerAction = Kestrum::PowerDownAction::ShutDown;
};
