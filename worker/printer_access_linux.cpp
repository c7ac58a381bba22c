// The reasons a USB printer node does not open on Linux: the node, its
// group and the udev rule, and the processes holding it (from /proc).
#include "printer_access.h"
#include "usb_node_owners.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace PrinterAccess {

// Falls back to the number as text when the group has no entry or the lookup fails, so the message
// can still identify the group.
QString groupName(gid_t groupId)
{
    // The reentrant form: the worker runs on its own thread.
    std::vector<char> buffer(4096);
    for (;;) {
        struct group entry { };
        struct group* found = nullptr;
        const int result = getgrgid_r(groupId, &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the buffer was too small. It doubles from 4096 bytes up to 1 MiB, after
        // which the loop gives up and the number is returned.
        if (result == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // A result of 0 with a null found means there is no such group. The name lies in buffer,
        // so it has to be copied into the QString before the function returns.
        if (result == 0 && found)
            return QString::fromLocal8Bit(found->gr_name);
        return QString::number(groupId);
    }
}

// The three values are filled in by a single arg() call, so a percent sign in the path isn't taken
// for a placeholder. %2 occurs twice, and both places get the group name.
QString usbPermissionDenied(const QString& path, gid_t groupId)
{
    const QString name = groupName(groupId);
    return text(
        "No permission to open the USB printer %1: the device belongs to the group \"%2\". "
        "The udev rule %3, installed with Corvanta's package, lets whoever is logged in at the "
        "computer open it: install the package (or copy the rule to /etc/udev/rules.d), then unplug "
        "the printer and plug it in again. Or add your user to the group (sudo usermod -aG %2 $USER), "
        "then log out and back in.")
        .arg(path, name, QStringLiteral(CORVANTA_UDEV_RULE));
}

// A process may end before its name is read, or its file may not open; it is then listed by its
// pid alone. The kernel ends the name with a newline, which trimmed() removes.
QString processNames(const std::vector<int>& processIds)
{
    QStringList names;
    for (const int pid : processIds) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        const QString name
            = comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
        names << (name.isEmpty() ? text("pid %1").arg(pid) : text("%1 (pid %2)").arg(name).arg(pid));
    }
    return names.join(QStringLiteral(", "));
}

// Works from a diagnosis already made, whereas usbOpenFailure() has only a path and examines the
// node itself. The Opens case leaves the switch and ends in the message about a printer that
// doesn't answer.
QString usbDeviceObstacle(const Kestrum::UsbDeviceDiagnosis& device)
{
    const QString path = QString::fromStdString(device.path);
    const QString product = productName(device);
    switch (device.access) {
    case Kestrum::UsbAccess::NoPrinterNode:
        return text(
            "%1 is attached to USB port %2 but has no printer device: the kernel's USB printer driver "
            "is not bound to it, or another program has detached it to drive the printer itself. Close "
            "that program, or unplug the printer and plug it in again; if it still does not appear, "
            "load the driver (sudo modprobe usblp).")
            .arg(product, QString::fromStdString(device.location));
    case Kestrum::UsbAccess::NoPermission: {
        struct stat status { };
        // The message needs the node's group, which the diagnosis isn't asked for here. If the
        // node can no longer be examined, for example after unplugging, usbOpenFailure() finds the
        // present reason.
        if (stat(path.toLocal8Bit().constData(), &status) == 0)
            return usbPermissionDenied(path, status.st_gid);
        return usbOpenFailure(path);
    }
    // With no holders listed, the message gives a command that can name them instead.
    case Kestrum::UsbAccess::Busy:
        return text("The USB printer %1 is in use by another program (%2). Close that program, then look "
                    "for the printer again.")
            .arg(path,
                device.holders.empty()
                    ? text("one this user may not see; sudo fuser -v %1 names it").arg(path)
                    : processNames(device.holders));
    case Kestrum::UsbAccess::OpenFailed:
        return text("The USB printer %1 couldn't be opened: %2.")
            .arg(path, QString::fromLocal8Bit(std::strerror(device.openError)));
    case Kestrum::UsbAccess::Opens:
        break;
    }
    return usbNodeSilent(path);
}

QString usbOpenFailure(const QString& path)
{
    const QByteArray native = path.toLocal8Bit();
    struct stat status { };
    if (stat(native.constData(), &status) != 0) {
        // Saved at once, because later calls may overwrite errno before the text is built.
        const int reason = errno;
        if (reason == ENOENT || reason == ENOTDIR)
            return text("The USB printer %1 was not found. Check that it is plugged in and switched on, "
                        "then look for printers again.")
                .arg(path);
        return text("The USB printer %1 couldn't be opened: %2.")
            .arg(path, QString::fromLocal8Bit(std::strerror(reason)));
    }
    // Only EACCES leads to the advice about groups: for a node with mode 0660 and group lp, a user
    // outside lp ends up here. If access is granted or fails for another reason, the text below
    // offers another program as a possible cause.
    if (access(native.constData(), R_OK | W_OK) != 0 && errno == EACCES)
        return usbPermissionDenied(path, status.st_gid);
    return text("The USB printer %1 couldn't be opened. Another program may be using it; close it and "
                "try again.")
        .arg(path);
}

} // namespace PrinterAccess
