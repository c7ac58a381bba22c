// How a printer name is opened, and why opening it failed, in words the user
// can act on. The library only says "no printer"; the reasons are found here
// by looking at the address and at the device node.
#pragma once

#include <QString>

#include <veracomms/veracomms.h>

namespace PrinterAccess {

// A dotted IPv4 address ("192.168.1.20") names a network printer; anything
// else is a USB device path.
bool isIpv4Address(const QString& name);

// Why the network printer at address did not answer.
QString networkOpenFailure(const QString& address, int port);

// Why the USB printer at path could not be opened: missing device, missing
// permission (with the owning group and how to join it) or a busy device.
QString usbOpenFailure(const QString& path);

// The printer went away during an operation (unplugged, switched off, or
// its network connection reset), and what to do about it.
QString printerDisconnected(const QString& name);

// The printer took the request but sent no reply in time.
QString printerDidNotAnswer(const QString& name);

// The printer's reply could not be read: a bad checksum, a frame cut short or
// text that is not a reply.
QString printerReplyDamaged(const QString& name);

// Why an exchange failed, by the library's reason: each cause has its own
// sentence; one the library does not name gets `otherwise`.
QString exchangeFailure(Kestrum::Printer::Failure failure, const QString& name, const QString& otherwise);

// What keeps an attached printer of the vendor out of the USB list, and what
// to do about it. For a node that opens, the printer did not answer.
QString usbDeviceObstacle(const Kestrum::UsbDeviceDiagnosis& device);

// The worker's translation context, shared by the platform files.
QString text(const char* source);

// The device's own product text, or a plain name when it gives none.
QString productName(const Kestrum::UsbDeviceDiagnosis& device);

// A printer node that opens, but the printer behind it did not answer.
QString usbNodeSilent(const QString& path);

} // namespace PrinterAccess
