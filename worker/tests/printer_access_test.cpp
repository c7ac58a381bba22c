// Choosing the transport from a printer name, and the reasons given when a
// USB device cannot be opened.
#include "printer_access.h"
#include "usb_node_owners.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The expected messages are checked by fragments, not as whole texts, so the wording may change as
// long as the path, the group, the rule and the commands to run remain.
class PrinterAccessTest : public QObject {
    Q_OBJECT

private slots:
    void ipv4NamesANetworkPrinter_data();
    void ipv4NamesANetworkPrinter();
    void missingDeviceIsNamed();
    void deniedDeviceNamesItsGroup();
    void unknownGroupShowsItsNumber();
    void obstacleSaysWhatToDo_data();
    void obstacleSaysWhatToDo();
};

// Only a strict dotted quad counts as a network printer. Near misses must be rejected: 256 is one
// over the largest part, and a part with a leading zero such as 010 is read as octal 8 by some
// address parsers.
void PrinterAccessTest::ipv4NamesANetworkPrinter_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("network");
    QTest::newRow("private address") << "192.168.1.20" << true;
    QTest::newRow("loopback") << "127.0.0.1" << true;
    QTest::newRow("part over 255") << "192.168.1.256" << false;
    QTest::newRow("three parts") << "10.1.2" << false;
    QTest::newRow("leading zero") << "010.1.2.3" << false;
    QTest::newRow("surrounding blank") << " 10.1.2.3" << false;
    QTest::newRow("host name") << "printer.local" << false;
    QTest::newRow("device path") << "/dev/usb/lp0" << false;
    QTest::newRow("empty") << "" << false;
}

void PrinterAccessTest::ipv4NamesANetworkPrinter()
{
    QFETCH(QString, name);
    QFETCH(bool, network);
    QCOMPARE(PrinterAccess::isIpv4Address(name), network);
}

void PrinterAccessTest::missingDeviceIsNamed()
{
    QTemporaryDir dir;
    // The directory is new and empty, so this path cannot exist, whatever printers the test
    // machine has.
    const QString path = dir.filePath("lp7");
    const QString message = PrinterAccess::usbOpenFailure(path);
    QVERIFY2(message.contains(path) && message.contains("not found"), qPrintable(message));
}

void PrinterAccessTest::deniedDeviceNamesItsGroup()
{
    // A device node readable only by its owner and group, seen by a user in
    // neither. As root the check runs in a child that drops to "nobody",
    // since root may open anything.
    QTemporaryDir dir;
    // QTemporaryDir creates its directory for the owner alone. Others need read and search rights
    // here, or the child would be stopped at the directory and could not examine the file's group.
    QVERIFY(QFile::setPermissions(dir.path(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
            | QFileDevice::ExeOther));
    const QString path = dir.filePath("lp0");
    QFile device(path);
    QVERIFY(device.open(QIODevice::WriteOnly));
    device.close();
    // The mode is set explicitly because the mode a file gets at creation depends on the umask.
    // 0660 leaves others without any access.
    QCOMPARE(chmod(path.toLocal8Bit().constData(), 0660), 0);
    struct stat status { };
    QCOMPARE(stat(path.toLocal8Bit().constData(), &status), 0);
    // The group is read back from the file, since a new file may take its group from the directory
    // and not from the process.
    const QString group = PrinterAccess::groupName(status.st_gid);

    QString message;
    if (geteuid() != 0) {
        if (getegid() == status.st_gid)
            QSKIP("the test user belongs to the file's group");
        message = PrinterAccess::usbOpenFailure(path);
    } else {
        int pipeEnds[2];
        QCOMPARE(pipe(pipeEnds), 0);
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            close(pipeEnds[0]);
            // The order matters: supplementary groups and the group id can be changed only while
            // still root, so the user id goes last. Exit code 2 marks a failure here, 3 a failed
            // or short write below.
            if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
                _exit(2);
            const QByteArray text = PrinterAccess::usbOpenFailure(path).toUtf8();
            const bool written = write(pipeEnds[1], text.constData(), size_t(text.size())) == text.size();
            // _exit skips destructors and exit handlers, so the child neither removes the
            // temporary directory the parent still uses nor runs on into the remaining tests.
            _exit(written ? 0 : 3);
        }
        // The parent must close its own write end, or read would never report the end of the data
        // and the loop below would hang.
        close(pipeEnds[1]);
        QByteArray text;
        char buffer[512];
        for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, int(got));
        close(pipeEnds[0]);
        int status = 0;
        // Waiting comes after the pipe is drained. The other way round, a child with more text
        // than the pipe holds would block in write while the parent waits for it.
        waitpid(child, &status, 0);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        message = QString::fromUtf8(text);
    }
    QVERIFY2(message.contains(path), qPrintable(message));
    QVERIFY2(message.contains("No permission"), qPrintable(message));
    QVERIFY2(message.contains(QString("\"%1\"").arg(group)), qPrintable(message));
    QVERIFY2(message.contains(QString("usermod -aG %1").arg(group)), qPrintable(message));
    QVERIFY2(message.contains(CORVANTA_UDEV_RULE), qPrintable(message));
}

void PrinterAccessTest::unknownGroupShowsItsNumber()
{
    QCOMPARE(PrinterAccess::groupName(0), QString("root"));
    const gid_t unused = 3999999;
    // Guards the assumption that no group has this number on the test machine; if one did, the
    // next check would fail for the wrong reason.
    QVERIFY(!getgrgid(unused));
    QCOMPARE(PrinterAccess::groupName(unused), QString::number(unused));
}

void PrinterAccessTest::obstacleSaysWhatToDo_data()
{
    QTest::addColumn<int>("access");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("withHolder");
    QTest::addColumn<QStringList>("fragments");
    // The test process itself plays the program that holds the device, so its own pid is the one
    // expected in the message.
    const QString self = QStringLiteral("(pid %1)").arg(getpid());
    QTest::newRow("no driver") << int(Kestrum::UsbAccess::NoPrinterNode) << QString() << false
                               << QStringList { "KV718", "USB port 1-1.4", "modprobe usblp" };
    // The root directory serves as the path because it exists and normally belongs to group root,
    // which gives a known group for the usermod command.
    QTest::newRow("no permission") << int(Kestrum::UsbAccess::NoPermission) << "/" << false
                                   << QStringList { "No permission", CORVANTA_UDEV_RULE, "usermod -aG root" };
    QTest::newRow("busy, holder seen") << int(Kestrum::UsbAccess::Busy) << "/dev/usb/lp0" << true
                                       << QStringList { "/dev/usb/lp0", "in use by another program", self };
    // With no holder listed, the message must give the command that lets the user find the
    // program.
    QTest::newRow("busy, holder hidden") << int(Kestrum::UsbAccess::Busy) << "/dev/usb/lp0" << false
                                         << QStringList { "sudo fuser -v /dev/usb/lp0" };
    // The expected text comes from strerror in the same process, so it follows the C library and
    // locale in use. The test sets openError to EIO for this case and to 0 for the others.
    QTest::newRow("other failure") << int(Kestrum::UsbAccess::OpenFailed) << "/dev/usb/lp0" << false
                                   << QStringList { "/dev/usb/lp0", std::strerror(EIO) };
    QTest::newRow("opens, no answer")
        << int(Kestrum::UsbAccess::Opens) << "/dev/usb/lp0" << false << QStringList { "does not answer" };
}

void PrinterAccessTest::obstacleSaysWhatToDo()
{
    QFETCH(int, access);
    QFETCH(QString, path);
    QFETCH(bool, withHolder);
    QFETCH(QStringList, fragments);
    Kestrum::UsbDeviceDiagnosis device;
    device.product = "KV718 Duplex";
    device.location = "1-1.4";
    device.path = path.toStdString();
    device.access = Kestrum::UsbAccess(access);
    device.openError = access == int(Kestrum::UsbAccess::OpenFailed) ? EIO : 0;
    if (withHolder)
        device.holders = { int(getpid()) };
    const QString message = PrinterAccess::usbDeviceObstacle(device);
    for (const QString& fragment : fragments)
        QVERIFY2(message.contains(fragment), qPrintable(message));
}

QTEST_GUILESS_MAIN(PrinterAccessTest)
#include "printer_access_test.moc"
