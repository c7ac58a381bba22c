#include "ethernet_session.h"
#include "file_session.h"
#include "observed_session.h"
#include "open_error.h"
#include "reply_timeout_session.h"
#include "usb_access.h"
#include "usb_discovery.h"
#include "usb_session.h"

#include <veracomms/veracomms.h>

namespace Kestrum {

std::atomic<bool> socketsReady { false };

namespace {

static_assert(OpenOptions::DefaultConnectTimeoutMs == EthernetSession::ConnectTimeoutMs,
    "the calls with and without options connect alike by default");

thread_local int lastOpenErrno = 0;

// The session is built (and destroyed on failure) even for a moved-from Comms,
// so that every open attempt behaves alike towards the device. What the
// options ask for wraps the open transport; the default asks for nothing.
std::unique_ptr<Printer> wrap(
    bool hasState, std::unique_ptr<Session> session, const OpenOptions& options = {})
{
    if (!hasState || !session->isOpen())
        return nullptr;
    if (options.replyTimeoutMs != 0)
        session = std::make_unique<ReplyTimeoutSession>(std::move(session), options.replyTimeoutMs);
    if (options.traffic)
        session = std::make_unique<ObservedSession>(std::move(session), options.traffic);
    return std::make_unique<Printer>(std::move(session));
}

std::string valueOrEmpty(const KeyValStore& values, const std::string& key)
{
    const auto found = values.find(key);
    return found == values.end() ? std::string() : found->second;
}

} // namespace

void recordOpenError(int error)
{
    lastOpenErrno = error;
}

int lastOpenError()
{
    return lastOpenErrno;
}

std::unique_ptr<Printer> Comms::getUsbPrinter(const std::string& path)
{
    return wrap(state != nullptr, std::make_unique<UsbSession>(path));
}

std::unique_ptr<Printer> Comms::getUsbPrinter(const std::string& path, const OpenOptions& options)
{
    return wrap(state != nullptr, std::make_unique<UsbSession>(path), options);
}

std::unique_ptr<Printer> Comms::getEthernetPrinter(const std::string& address, Port port)
{
    return wrap(state != nullptr, std::make_unique<EthernetSession>(address, port));
}

std::unique_ptr<Printer> Comms::getEthernetPrinter(
    const std::string& address, Port port, const OpenOptions& options)
{
    return wrap(state != nullptr, std::make_unique<EthernetSession>(address, port, options.connectTimeoutMs),
        options);
}

std::unique_ptr<Printer> Comms::getFilePrinter(const std::string& fileName)
{
    return wrap(state != nullptr, std::make_unique<FileSession>(fileName));
}

std::vector<UsbPrinterInfo> Comms::getUsbPrinterInfos()
{
    std::vector<UsbPrinterInfo> infos;
    for (const UsbDeviceEntry& device : enumerateUsbPrinterDevices()) {
        std::unique_ptr<Printer> printer = getUsbPrinter(device.path);
        if (!printer)
            continue;
        // The keys select what to ask for; the empty values are placeholders for the reply.
        KeyValStore identity { { "id-printer-serial", "" }, { "id-model-name", "" },
            { "id-manufacturer", "" } };
        std::string error;
        // Only a failed exchange drops the device. A printer that answers with an error text is
        // still listed, and with three empty values its description is two spaces and "()".
        if (!printer->readSettings(identity, error, 0))
            continue;
        infos.push_back(
            { valueOrEmpty(identity, "id-manufacturer") + " " + valueOrEmpty(identity, "id-model-name") + " ("
                    + valueOrEmpty(identity, "id-printer-serial") + ")",
                device.location, device.path });
    }
    return infos;
}

std::vector<UsbDeviceDiagnosis> Comms::diagnoseUsbDevices()
{
    std::vector<UsbDeviceDiagnosis> diagnoses;
    for (const UsbVendorDevice& device : enumerateUsbVendorDevices()) {
        UsbDeviceDiagnosis diagnosis;
        diagnosis.product = device.product;
        diagnosis.location = device.location;
        diagnosis.path = device.node;
        // Needs path filled in first, as the diagnosis is its only input.
        checkUsbNodeAccess(diagnosis);
        diagnoses.push_back(std::move(diagnosis));
    }
    return diagnoses;
}

} // namespace Kestrum
