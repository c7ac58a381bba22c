// The reasons a USB printer-class device does not open on Windows. Wine has
// no such devices, so the device model's answers are given as diagnoses and a
// path that leads nowhere; the sentences must name the device and the remedy.
#include "printer_access.h"

#include <QtTest>

#include <windows.h>

// Feeds a dead device path and hand-filled diagnoses to PrinterAccess and searches the returned
// sentences for fragments, so wording may change as long as the device and the remedy stay in it.
// A data table pairs each diagnosis with its fragments, and one test body builds the device and
// checks them.
class PrinterAccessWindowsTest : public QObject {
    Q_OBJECT

private slots:
    void missingDeviceIsNamed();
    void obstacleSaysWhatToDo_data();
    void obstacleSaysWhatToDo();
};

void PrinterAccessWindowsTest::missingDeviceIsNamed()
{
    const QString path = QStringLiteral("\\\\?\\usb#vid_3f1c&pid_0001#0#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}");
    const QString message = PrinterAccess::usbOpenFailure(path);
    QVERIFY2(message.contains(path) && message.contains("not found"), qPrintable(message));
}

void PrinterAccessWindowsTest::obstacleSaysWhatToDo_data()
{
    QTest::addColumn<int>("access");
    QTest::addColumn<int>("openError");
    QTest::addColumn<QStringList>("fragments");
    const QString path = QStringLiteral("\\\\?\\usb#vid_3f1c&pid_0001#5&1#{28d78fad}");
    // Asks for the product and the USB port rather than the path, unlike the three rows after it.
    QTest::newRow("no driver") << int(Kestrum::UsbAccess::NoPrinterNode) << 0
                               << QStringList { "KV718", "USB port 1-1.4", "USB Printing Support" };
    QTest::newRow("no permission") << int(Kestrum::UsbAccess::NoPermission) << 0
                                   << QStringList { path, "administrator" };
    QTest::newRow("busy") << int(Kestrum::UsbAccess::Busy) << 0
                          << QStringList { path, "in use by another program" };
    // The system's error number must appear in decimal, here 31. Neither the path nor the product
    // or port contains "31", so those cannot satisfy the fragment by accident.
    QTest::newRow("other failure") << int(Kestrum::UsbAccess::OpenFailed) << int(ERROR_GEN_FAILURE)
                                   << QStringList { path, QString::number(ERROR_GEN_FAILURE) };
    QTest::newRow("opens, no answer") << int(Kestrum::UsbAccess::Opens) << 0 << QStringList { "does not answer" };
}

void PrinterAccessWindowsTest::obstacleSaysWhatToDo()
{
    QFETCH(int, access);
    QFETCH(int, openError);
    QFETCH(QStringList, fragments);
    Kestrum::UsbDeviceDiagnosis device;
    device.product = "KV718 Duplex";
    device.location = "1-1.4";
    // Must stay the same text as the path in the data function, which three rows expect to find in
    // the message.
    device.path = "\\\\?\\usb#vid_3f1c&pid_0001#5&1#{28d78fad}";
    device.access = Kestrum::UsbAccess(access);
    device.openError = openError;
    const QString message = PrinterAccess::usbDeviceObstacle(device);
    for (const QString& fragment : fragments)
        QVERIFY2(message.contains(fragment), qPrintable(message));
}

QTEST_GUILESS_MAIN(PrinterAccessWindowsTest)
#include "printer_access_windows_test.moc"
