#include "printer_access.h"

#include <QCoreApplication>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

QString text(const char* source)
{
    return QCoreApplication::translate("Worker", source);
}

} // namespace

namespace PrinterAccess {

bool isIpv4Address(const QString& name)
{
    // inet_pton takes exactly four decimal parts of 0 to 255 without leading
    // zeros, unlike inet_aton, which would also read "10.1" or octal parts.
    in_addr address {};
    return inet_pton(AF_INET, name.toUtf8().constData(), &address) == 1;
}

QString networkOpenFailure(const QString& address, int port)
{
    return text("Couldn't connect to the printer at %1 (TCP port %2). Check the address, and that the "
                "printer is switched on and connected to the network.")
        .arg(address)
        .arg(port);
}

QString printerDisconnected(const QString& name)
{
    if (isIpv4Address(name))
        return text("The printer at %1 was disconnected. Check that it is switched on and connected to the "
                    "network, then connect to it again.")
            .arg(name);
    return text("The USB printer %1 was disconnected. Check that its cable is plugged in and that it is "
                "switched on, then connect to it again.")
        .arg(name);
}

QString groupName(gid_t groupId)
{
    // The reentrant form: the worker runs on its own thread.
    std::vector<char> buffer(4096);
    for (;;) {
        struct group entry { };
        struct group* found = nullptr;
        const int result = getgrgid_r(groupId, &entry, buffer.data(), buffer.size(), &found);
        if (result == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (result == 0 && found)
            return QString::fromLocal8Bit(found->gr_name);
        return QString::number(groupId);
    }
}

QString usbPermissionDenied(const QString& path, gid_t groupId)
{
    const QString name = groupName(groupId);
    return text("No permission to open the USB printer %1: the device belongs to the group \"%2\". "
                "Add your user to it (sudo usermod -aG %2 $USER), then log out and back in.")
        .arg(path, name);
}

QString usbOpenFailure(const QString& path)
{
    const QByteArray native = path.toLocal8Bit();
    struct stat status { };
    if (stat(native.constData(), &status) != 0) {
        const int reason = errno;
        if (reason == ENOENT || reason == ENOTDIR)
            return text("The USB printer %1 was not found. Check that it is plugged in and switched on, "
                        "then scan for printers again.")
                .arg(path);
        return text("The USB printer %1 couldn't be opened: %2.")
            .arg(path, QString::fromLocal8Bit(std::strerror(reason)));
    }
    if (access(native.constData(), R_OK | W_OK) != 0 && errno == EACCES)
        return usbPermissionDenied(path, status.st_gid);
    return text("The USB printer %1 couldn't be opened. Another program may be using it; close it and "
                "try again.")
        .arg(path);
}

} // namespace PrinterAccess
