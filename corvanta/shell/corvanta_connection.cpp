// Connection state, heartbeat, and the reads and refreshes that follow the visible tab.
#include "corvanta.h"

#include "maintenance/software_page.h"
#include "page_support/destructive_question.h"
#include "printer_access.h"
#include "ui_corvanta.h"

namespace {
constexpr int heartbeatMs = 2000;
constexpr int pollingHeartbeatMs = 500;

// What keeps each attached printer of the vendor out of the list, and what to
// do; empty when none is attached. Looks at the devices without talking to them.
QString usbObstacles()
{
    QStringList sentences;
    for (const Kestrum::UsbDeviceDiagnosis& device : Kestrum::Comms().diagnoseUsbDevices())
        sentences << PrinterAccess::usbDeviceObstacle(device);
    return sentences.join(QLatin1Char('\n'));
}
} // namespace

void Corvanta::getUsbPrinterInfos()
{
    ui->usbComboBox->clear();
    usbPrinterInfos.clear();
    // A scan still running will fill the list; a second one would share its buffer.
    if (usbScansOutstanding > 0)
        return;
    usbScanBuffer.clear();
    ++usbScansOutstanding;
    requests.getUsbPrinterInfos(&usbScanBuffer, { this, &Corvanta::updateUsbComboBox });
}

void Corvanta::updateUsbComboBox(bool ok)
{
    if (usbScansOutstanding > 0)
        --usbScansOutstanding;
    usbPrinterInfos = ok ? usbScanBuffer : std::vector<Kestrum::UsbPrinterInfo>();
    ui->usbComboBox->clear();
    for (const Kestrum::UsbPrinterInfo& info : usbPrinterInfos) {
        ui->usbComboBox->addItem(QIcon(), QString::fromStdString(info.description));
        // While connected the list shows the chosen printer, not the first one found.
        if (chosenPrinter && !chosenPrinter->overEthernet && chosenPrinter->name.toStdString() == info.path)
            ui->usbComboBox->setCurrentIndex(ui->usbComboBox->count() - 1);
    }
    QString problem;
    if (usbPrinterInfos.empty()) {
        problem = usbObstacles();
        if (problem.isEmpty())
            problem = tr("No printer is attached to USB. Plug one in and switch it on, then press Rescan; or "
                         "connect over Ethernet.");
    }
    ui->usbComboBox->setPlaceholderText(usbPrinterInfos.empty() ? tr("No USB printer found") : QString());
    ui->usbProblemLabel->setText(problem);
    checkConnectionSettings();
}

void Corvanta::checkConnectionSettings()
{
    // The inputs and the button follow the connection state until Disconnect.
    if (chosenPrinter)
        return;
    if (usbPrinterInfos.empty()) {
        ui->connectEthernetRadioButton->setChecked(true);
        ui->connectUsbRadioButton->setEnabled(false);
    } else if (ui->connectPushButton->text() == tr("&Connect")) {
        ui->connectUsbRadioButton->setEnabled(true);
    }

    bool allowed = true;
    if (!ui->connectUsbRadioButton->isChecked()) {
        if (ui->ipLineEdit->hasAcceptableInput()) {
            ui->ipLineEdit->setStyleSheet(QString());
        } else {
            ui->ipLineEdit->setStyleSheet(darkThemeChosen ? QStringLiteral("background-color:#800")
                                                          : QStringLiteral("background-color:#ffc"));
            allowed = false;
        }
    }
    ui->connectPushButton->setEnabled(allowed);
}

void Corvanta::printerConnect()
{
    if (ui->connectPushButton->text() != tr("&Connect")) {
        endConnection(true);
        return;
    }
    printerLost = false;
    // The inputs are locked until Disconnect; the button comes back first, as
    // Disconnect, and the focus with it (FocusKeeper).
    if (const QWidget* focus = focusWidget(); focus && ui->connectTab->isAncestorOf(focus))
        ui->connectPushButton->setFocus(Qt::OtherFocusReason);
    for (QWidget* widget :
        { static_cast<QWidget*>(ui->connectPushButton), static_cast<QWidget*>(ui->connectUsbRadioButton),
            static_cast<QWidget*>(ui->connectEthernetRadioButton),
            static_cast<QWidget*>(ui->rescanUsbPushButton), static_cast<QWidget*>(ui->ipLineEdit),
            static_cast<QWidget*>(ui->usbComboBox) })
        widget->setEnabled(false);

    const bool overEthernet = ui->connectEthernetRadioButton->isChecked();
    chosenPrinter = ChosenPrinter { selectedPrinterName(),
        overEthernet ? tr("the printer at %1").arg(ui->ipLineEdit->text()) : ui->usbComboBox->currentText(),
        overEthernet };
    showChosenPrinter();

    // The limits follow once the printer has answered: a printer that cannot
    // be reached then fails one request, not two.
    const PrinterRequests::PurposeScope connecting(requests, RequestLedger::Purpose::Connect);
    requests.readErrors(currentPrinterName(), &keySets.errorsMap);
}

// While a printer is connected the address field is locked and every request
// names the connected printer: taking the one found means ending that
// connection, which the user is asked about first.
void Corvanta::usePrinterFound(const QString& address)
{
    if (chosenPrinter && chosenPrinter->overEthernet && chosenPrinter->name == address) {
        logMessage(tr("The printer at %1 is the one connected already.").arg(address));
        return;
    }
    const bool reconnect = chosenPrinter.has_value();
    if (reconnect) {
        if (softwarePage && softwarePage->updateRunning()) {
            showMessageBox(this, tr("Software update running"),
                tr("A software update is being sent to %1; the printer at %2 can be used once it has ended.")
                    .arg(chosenPrinter->description, address),
                true);
            return;
        }
        if (!askBeforeDestroying(this, tr("Use another printer"),
                tr("This ends the connection to %1 and connects to the printer at %2.\n\nConnect to %2?")
                    .arg(chosenPrinter->description, address)))
            return;
        printerDisconnect();
    }
    ui->connectEthernetRadioButton->setChecked(true);
    ui->ipLineEdit->setText(address);
    if (!reconnect)
        return;
    // The disconnect just made leaves Connect usable for a complete address.
    if (!ui->connectPushButton->isEnabled()) {
        logError(
            tr("Could not connect to %1: the address is not a complete IPv4 address. Correct it and press "
               "Connect.")
                .arg(address));
        return;
    }
    printerConnect();
}

void Corvanta::printerDisconnect()
{
    endConnection(false);
}

void Corvanta::endConnection(bool userAsked)
{
    // Requests still out when the connection ended fail as well; the
    // connection has ended once.
    if (!chosenPrinter)
        return;
    chosenPrinter.reset();
    showChosenPrinter();

    if (ui->mainTabWidget->currentIndex() == 0)
        getUsbPrinterInfos();
    disableTabs();

    ui->connectPushButton->setEnabled(true);
    ui->rescanUsbPushButton->setEnabled(true);
    ui->connectUsbRadioButton->setEnabled(true);
    ui->connectEthernetRadioButton->setEnabled(true);
    if (ui->connectUsbRadioButton->isChecked())
        ui->usbComboBox->setEnabled(true);
    else
        ui->ipLineEdit->setEnabled(true);

    heartbeatTimer.stop();
    // The record was the connected printer's; no printer holds it now.
    errorRecord.clear();
    if (statusRefresher)
        statusRefresher();
    // A connection that never came about has not ended; the failure that
    // stopped it is what the user needs to read. The user's own Disconnect is
    // what the user did, not a fault.
    const bool wasConnected = connected;
    connected = false;
    if (wasConnected)
        stopRecording();
    if (userAsked)
        logMessage(tr("Disconnected."));
    else if (wasConnected)
        writeStatus(tr("Disconnected"), Qt::red, ActivityLog::Weight::Routine);
    printerLost = !userAsked && wasConnected;
    ui->connectPushButton->setText(tr("&Connect"));
}

void Corvanta::showChosenPrinter()
{
    if (!chosenPrinter)
        ui->connectedPrinterLabel->clear();
    else if (connected)
        ui->connectedPrinterLabel->setText(tr("Connected to %1").arg(chosenPrinter->description));
    else
        ui->connectedPrinterLabel->setText(tr("Connecting to %1...").arg(chosenPrinter->description));
}

void Corvanta::disableTabs()
{
    ui->mainTabWidget->setCurrentIndex(0);
    for (int index = 1; index < ui->mainTabWidget->count(); ++index)
        ui->mainTabWidget->setTabEnabled(index, false);
}

void Corvanta::updateErrorsTabFromMaps(bool commsOk, QString resultingError)
{
    Q_UNUSED(resultingError)
    if (!commsOk) {
        printerDisconnect();
        return;
    }

    if (answersConnect && !connected && ui->mainTabWidget->currentIndex() == 0) {
        connected = true;
        ui->connectPushButton->setEnabled(true);
        for (int index = 1; index < ui->mainTabWidget->count(); ++index)
            ui->mainTabWidget->setTabEnabled(index, true);
        activityLog.forgetActions();
        writeStatus(tr("Connected"), connectedColour(), ActivityLog::Weight::Action);
        ui->connectPushButton->setText(tr("&Disconnect"));
        // Connect may have been pressed from behind a question (another
        // printer picked while connected), where no focus is given back:
        // the keyboard goes on from Disconnect rather than the status area.
        if (!focusWidget() || !ui->mainTabWidget->isAncestorOf(focusWidget()))
            ui->connectPushButton->setFocus(Qt::OtherFocusReason);
        heartbeatTimer.start(heartbeatMs);
        if (softwarePage)
            softwarePage->enableSoftwareUpload();
        showChosenPrinter();
        requests.readSettingLimits(currentPrinterName(), &keySets.limitsMap);
        requests.readSettings(currentPrinterName(), &keySets.identityMap);
    }

    // The worker left the printer's record in errorsMap; another error read
    // still out owns the map, and its own completion brings a newer record.
    if (!requests.keySetInUse(&keySets.errorsMap))
        errorRecord = QString::fromStdString(keySets.errorsMap["error"]);
    if (statusRefresher)
        statusRefresher();
}

void Corvanta::heartbeat()
{
    if (heartbeatPending)
        return;

    const PageEntry* page = visiblePage();
    {
        const PrinterRequests::PurposeScope beating(requests, RequestLedger::Purpose::Heartbeat);
        if (page && page->routines.polledByHeartbeat && page->routines.read) {
            if (heartbeatTimer.interval() != pollingHeartbeatMs)
                heartbeatTimer.setInterval(pollingHeartbeatMs);
            page->routines.read();
        } else {
            if (heartbeatTimer.interval() != heartbeatMs)
                heartbeatTimer.setInterval(heartbeatMs);
            requests.readErrors(currentPrinterName(), &keySets.errorsMap);
        }
    }
    // Released by the completion of exactly the request sent here, whichever
    // page is visible when it arrives.
    heartbeatPending = requests.heartbeatOutstanding();
}

void Corvanta::readDataForVisibleTab(int index)
{
    refilledPage = nullptr;
    if (index == 0) {
        getUsbPrinterInfos();
        enableErrorClearing(false);
        // The heartbeat goes on while connected: a printer lost while this
        // page is shown must not go on reading as connected.
        if (connected)
            heartbeatTimer.start(heartbeatMs);
        else
            heartbeatTimer.stop();
        return;
    }
    QWidget* shown = ui->mainTabWidget->widget(index);
    for (const PageEntry& entry : pages)
        if (entry.page == shown && entry.routines.read)
            entry.routines.read();
    enableErrorClearing(true);
    heartbeatTimer.start(heartbeatMs);
}

void Corvanta::updateVisibleTabFromMaps(bool commsOk, QString resultingError)
{
    if (!commsOk) {
        printerDisconnect();
        return;
    }
    // The visible page may have been selected after this request was sent; if
    // its own read is still out, its key set is the worker's, and that read's
    // completion refreshes the page.
    const PageEntry* page = visiblePage();
    if (page && page->routines.update
        && !(page->routines.keySet && requests.keySetInUse(page->routines.keySet))) {
        page->routines.update();
        refilledPage = page->page;
    }
    storeErrorRecord(resultingError);
}

void Corvanta::storeErrorRecord(const QString& resultingError)
{
    errorRecord = resultingError;
    if (!requests.keySetInUse(&keySets.errorsMap))
        keySets.errorsMap["error"] = resultingError.toStdString();
    if (statusRefresher)
        statusRefresher();
}
