/*
 * Words the reasons why a printer cannot be reached, each with what the user can do about it. The
 * form of the name picks the wording: a dotted IPv4 address is spoken of as a network printer, any
 * other name as a USB one. The sentences go through one translation lookup first and have their
 * placeholders filled afterwards, so a translation may place the name where its grammar needs it.
 */
#include "printer_access.h"

#include <QCoreApplication>
#include <QStringList>

namespace PrinterAccess {

QString text(const char* source)
{
    return QCoreApplication::translate("Worker", source);
}

bool isIpv4Address(const QString& name)
{
    // Exactly four decimal parts of 0 to 255 without leading zeros: "10.1"
    // or octal parts, which some address parsers take, are not addresses here.
    const QStringList parts = name.split(QLatin1Char('.'));
    // The split keeps empty parts, so "1.2.3." also has four; its empty last part is turned down
    // in the loop.
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        // A lone "0" passes while "01" does not. The limit of three characters also keeps the
        // number far below what toInt can hold.
        if (part.isEmpty() || part.size() > 3 || (part.size() > 1 && part.startsWith(QLatin1Char('0'))))
            return false;
        // Compared with the ASCII digits because toInt alone would also take a sign, as in "+5".
        for (const QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        if (part.toInt() > 255)
            return false;
    }
    return true;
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

namespace {

// Serves as the subject of a longer sentence, which takes the result as its own %1.
QString printerNamed(const QString& name)
{
    return isIpv4Address(name) ? text("The printer at %1").arg(name) : text("The USB printer %1").arg(name);
}

} // namespace

QString printerDidNotAnswer(const QString& name)
{
    return text("%1 did not answer in time. Check that it is switched on and not busy (a card stuck or "
                "a door open), then connect again.")
        .arg(printerNamed(name));
}

QString printerReplyDamaged(const QString& name)
{
    return text("%1 sent a reply that could not be read (damaged or cut short). Check the cable or the "
                "network between it and this computer, then connect again.")
        .arg(printerNamed(name));
}

QString exchangeFailure(Kestrum::Printer::Failure failure, const QString& name, const QString& otherwise)
{
    // There is no default case, so a compiler that checks switches over enumerations can point
    // here when a new reason is added. None leaves the switch and gets the caller's sentence.
    switch (failure) {
    case Kestrum::Printer::Failure::Disconnected:
        return printerDisconnected(name);
    case Kestrum::Printer::Failure::NoAnswer:
        return printerDidNotAnswer(name);
    case Kestrum::Printer::Failure::DamagedReply:
        return printerReplyDamaged(name);
    case Kestrum::Printer::Failure::None:
        break;
    }
    return otherwise;
}

QString productName(const Kestrum::UsbDeviceDiagnosis& device)
{
    return device.product.empty() ? text("A Kestrum printer") : QString::fromStdString(device.product);
}

QString usbNodeSilent(const QString& path)
{
    return text("The USB printer %1 opens but does not answer. Check that it is switched on and shows no "
                "error, then look for it again.")
        .arg(path);
}

} // namespace PrinterAccess
