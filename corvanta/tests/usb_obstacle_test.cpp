// The Connection page when the USB list comes back empty although a printer
// of the vendor is attached: it says what stands in the way and what to do.
#include "fake_usb_tree.h"
#include "window_test_support.h"

#include <printersim/simulator.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>

// Builds a fake USB tree, has a new window scan it and checks the list and the label that explains
// an empty one. Each test sets up its tree first, then calls rescan(), which clicks the button and
// waits until the list has an entry or the label a text. The window is held in a member so that a
// scope guard can close it while the tree still exists.
class UsbObstacleTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { useTemporarySettings(); }
    void emptyListNamesTheObstacle();
    void emptyListWithNoPrinterSaysSo();
    void aListedPrinterNeedsNoWord();

private:
    std::unique_ptr<Corvanta> window;
    void rescan();
};

void UsbObstacleTest::rescan()
{
    clearStoredSettings();
    window = std::make_unique<Corvanta>();
    auto* combo = child<QComboBox>(*window, "usbComboBox");
    // Connected after the window is built, so the count of 1 is the button's request alone.
    QSignalSpy scanned(&window->printerRequests(), &PrinterRequests::requestGetUsbPrinterInfos);
    child<QPushButton>(*window, "rescanUsbPushButton")->click();
    QCOMPARE(scanned.count(), 1);
    // The list is filled when the worker's answer arrives; the label with it.
    QTRY_VERIFY_WITH_TIMEOUT(
        combo->count() > 0 || !child<QLabel>(*window, "usbProblemLabel")->text().isEmpty(), 10000);
}

void UsbObstacleTest::emptyListNamesTheObstacle()
{
    Kestrum::FakeUsbTree tree;
    tree.addUsbDevice("1-1.4", KESTRUM_USB_VENDOR_ID, "KV718 Duplex");
    // Locals are destroyed in reverse order, so the guard declared after the tree closes the
    // window before the tree goes, even when a check fails early.
    const auto closeWindowFirst = qScopeGuard([this] { window.reset(); });
    rescan();
    QCOMPARE(child<QComboBox>(*window, "usbComboBox")->count(), 0);
    const QString message = child<QLabel>(*window, "usbProblemLabel")->text();
    QVERIFY2(message.contains("USB port 1-1.4") && message.contains("modprobe usblp"), qPrintable(message));
}

void UsbObstacleTest::emptyListWithNoPrinterSaysSo()
{
    Kestrum::FakeUsbTree tree; // no device at all
    const auto closeWindowFirst = qScopeGuard([this] { window.reset(); });
    rescan();
    QCOMPARE(child<QComboBox>(*window, "usbComboBox")->count(), 0);
    QCOMPARE(
        child<QComboBox>(*window, "usbComboBox")->placeholderText(), QStringLiteral("No USB printer found"));
    const QString message = child<QLabel>(*window, "usbProblemLabel")->text();
    QVERIFY2(message.startsWith(QStringLiteral("No printer is attached to USB.")), qPrintable(message));
}

void UsbObstacleTest::aListedPrinterNeedsNoWord()
{
    Kestrum::FakeUsbTree tree;
    printersim::Options options;
    options.tcp = false;
    options.pty = true;
    printersim::Simulator printer(options);
    std::string reason;
    // Started before ptyPath() is asked for, as the tree's lp0 entry has to lead to a printer that
    // answers.
    QVERIFY2(printer.start(&reason), reason.c_str());
    tree.addPrinter("lp0", "1-1.4", KESTRUM_USB_VENDOR_ID, printer.ptyPath());
    const auto closeWindowFirst = qScopeGuard([this] { window.reset(); });
    rescan();
    QCOMPARE(child<QComboBox>(*window, "usbComboBox")->count(), 1);
    QVERIFY(child<QLabel>(*window, "usbProblemLabel")->text().isEmpty());
}

QTEST_MAIN(UsbObstacleTest)
#include "usb_obstacle_test.moc"
