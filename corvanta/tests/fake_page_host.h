// A stand-in for the main window in page tests: records what the page asked
// of the window and answers message boxes with real modal boxes, so tests
// answer them the way a user would. It carries the requests object the page
// is built with; no worker is attached, so its request signals show what the
// page asked of the printer, and tests hand the page its answers.
#pragma once

#include "key_sets.h"
#include "page_support/page_host.h"
#include "requests/printer_requests.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <set>

class FakePageHost : public PageHost {
public:
    QString printerName = "127.0.0.1";
    bool dark = false;
    QStringList messages;
    QStringList errors;
    QStringList errorRecords;
    int disconnects = 0;
    QMap<Folder, QString> folders;
    bool ethernet = false; // the Connection page's Ethernet choice
    QStringList addresses; // what was put into the IP field
    // The network page's own routines, which the window forwards to.
    std::function<void()> onDisableNetworkButtons;
    std::function<void(bool)> onShowWifiProgress;
    KeySets* keySets = nullptr; // when set, error records are stored as the window does
    std::set<const Kestrum::KeyValStore*> keySetsOut; // key sets a request still carries
    // A fresh one with every host, so that a test starts with nothing asked.
    std::shared_ptr<PrinterRequests> requests = std::make_shared<PrinterRequests>();

    QString currentPrinterName() const override { return printerName; }
    bool keySetInUse(const Kestrum::KeyValStore& keySet) const override
    {
        return keySetsOut.count(&keySet) > 0;
    }
    bool darkTheme() const override { return dark; }
    void logMessage(const QString& message) override { messages << message; }
    void logError(const QString& message) override { errors << message; }
    void storeErrorRecord(const QString& resultingError) override
    {
        errorRecords << resultingError;
        if (keySets)
            keySets->errorsMap["error"] = resultingError.toStdString();
    }
    // The window's question about unsaved edits is the window's; a page alone refreshes.
    bool mayRefreshPage(QWidget*) override { return true; }
    void printerDisconnect() override { ++disconnects; }
    bool connectedOverEthernet() const override { return ethernet; }
    void setPrinterAddress(const QString& address) override { addresses << address; }
    void showMessageBox(
        QWidget* parent, const QString& title, const QString& text, bool okOnly, bool* yes = nullptr) override
    {
        QMessageBox box(parent);
        box.setWindowTitle(title);
        box.setInformativeText(text);
        box.setStandardButtons(okOnly ? QMessageBox::Ok : QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(okOnly ? QMessageBox::Ok : QMessageBox::Yes);
        const int answer = box.exec();
        if (yes)
            *yes = answer == QMessageBox::Yes;
    }
    void enableCommandButtons(bool) override { }
    void showHopperSensors(bool) override { }
    void disableNetworkButtons() override
    {
        if (onDisableNetworkButtons)
            onDisableNetworkButtons();
    }
    void showWifiProgress(bool show) override
    {
        if (onShowWifiProgress)
            onShowWifiProgress(show);
    }
    QString folder(Folder which) const override { return folders.value(which); }
    void setFolder(Folder which, const QString& path) override { folders[which] = path; }
};

// Answers modal dialogs as they come up, until the returned timer is deleted
// (tests delete it once the call that opened the dialog has returned).
// Polls rather than sleeping so that it works however long the page takes.
// A dialog can be answered in the moment between showing and entering its
// own event loop; it then hides but its loop never ends. A dialog still
// alive and hidden on a later tick is in that state and is closed again.
inline QTimer* answerNextModal(std::function<void(QWidget*)> answer)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    auto answered = std::make_shared<QPointer<QDialog>>();
    QObject::connect(timer, &QTimer::timeout, [answer, answered]() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            *answered = qobject_cast<QDialog*>(modal);
            answer(modal);
            return;
        }
        if (*answered && !(*answered)->isVisible())
            (*answered)->done((*answered)->result());
    });
    timer->start();
    return timer;
}

inline QTimer* answerMessageBox(QMessageBox::StandardButton button)
{
    return answerNextModal([button](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            box->button(button) ? box->button(button)->click() : box->reject();
        else
            modal->close();
    });
}

// Puts `path` into the dialog's file name field and accepts. selectFile()
// alone leaves the field untouched while it has the keyboard focus, which
// depends on window activation and so varies from run to run.
inline void pickInFileDialog(QFileDialog* dialog, const QString& path)
{
    dialog->selectFile(path);
    if (auto* nameEdit = dialog->findChild<QLineEdit*>("fileNameEdit"))
        nameEdit->setText(path);
    static_cast<QDialog*>(dialog)->accept(); // protected in QFileDialog
}

// Picks `path` in the next file dialog, or cancels it when `path` is empty.
inline QTimer* answerFileDialog(const QString& path)
{
    return answerNextModal([path](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) {
            modal->close();
            return;
        }
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        pickInFileDialog(dialog, path);
    });
}
