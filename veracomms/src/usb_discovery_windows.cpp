// Discovery through SetupAPI. Printer-class devices are the present
// interfaces of GUID_DEVINTERFACE_USBPRINT whose names carry the supported
// vendor id; the interface path is what opens the printer. Every device of
// the vendor, bound to the printer driver or not, is one of the present
// devices of the "USB" enumerator.
#include "usb_discovery.h"

#include "usb_device_path.h"

#include <algorithm>

// SetupAPI's declarations build on windows.h's types.
#include <windows.h>

#include <cfgmgr32.h>
#include <setupapi.h>

namespace Kestrum {

namespace {

// GUID_DEVINTERFACE_USBPRINT, the interface the USB printer-class driver registers.
const GUID UsbPrintInterface
    = { 0x28d78fad, 0x5a12, 0x11d1, { 0xae, 0x5b, 0x00, 0x00, 0xf8, 0x03, 0xa8, 0xc2 } };

// Owns a SetupAPI device information set and destroys it at scope exit, so every return path in
// the enumerations below releases its set. It cannot be copied, because two owners would destroy
// the same set twice.
class DeviceList {
public:
    explicit DeviceList(HDEVINFO handle)
        : handle(handle)
    {
    }
    ~DeviceList()
    {
        // SetupDiGetClassDevs signals failure with INVALID_HANDLE_VALUE rather than null, so that
        // value means there is nothing to release.
        if (handle != INVALID_HANDLE_VALUE)
            ::SetupDiDestroyDeviceInfoList(handle);
    }
    DeviceList(const DeviceList&) = delete;
    DeviceList& operator=(const DeviceList&) = delete;

    HDEVINFO handle;
};

bool isSupportedVendor(const UsbDeviceName& name)
{
    return name.vendorId == KESTRUM_USB_VENDOR_ID;
}

// Reads one text property of a device; a failed call, such as a missing property or a text too
// long for the buffer, and any type other than REG_SZ give an empty string.
std::string registryText(HDEVINFO list, SP_DEVINFO_DATA& device, DWORD property)
{
    // Zeroed, and the call is told of one byte less (511 of 512), so the text ends in a NUL even
    // when the stored value has none.
    char text[512] = {};
    DWORD type = 0;
    if (!::SetupDiGetDeviceRegistryPropertyA(
            list, &device, property, &type, reinterpret_cast<BYTE*>(text), sizeof text - 1, nullptr)
        || type != REG_SZ)
        return {};
    return text;
}

std::string instanceId(HDEVINFO list, SP_DEVINFO_DATA& device)
{
    char text[MAX_DEVICE_ID_LEN + 1] = {};
    if (!::SetupDiGetDeviceInstanceIdA(list, &device, text, sizeof text, nullptr))
        return {};
    return text;
}

struct PrinterInterface {
    std::string path;
    std::string location;
    UsbDeviceName name;
};

std::vector<PrinterInterface> printerInterfaces()
{
    std::vector<PrinterInterface> found;
    DeviceList list(
        ::SetupDiGetClassDevsA(&UsbPrintInterface, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
    if (list.handle == INVALID_HANDLE_VALUE)
        return found;
    SP_DEVICE_INTERFACE_DATA entry {};
    // SetupAPI checks cbSize to recognise the structure and rejects the call when it is not set.
    entry.cbSize = sizeof entry;
    for (DWORD index = 0;
         ::SetupDiEnumDeviceInterfaces(list.handle, nullptr, &UsbPrintInterface, index, &entry); ++index) {
        // This first call has no buffer and is expected to fail; it only yields the size needed,
        // which varies with the length of the path.
        DWORD size = 0;
        ::SetupDiGetDeviceInterfaceDetailA(list.handle, &entry, nullptr, 0, &size, nullptr);
        if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A))
            continue;
        std::vector<char> storage(size);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(storage.data());
        // The size of the fixed structure, not of the storage: DevicePath is declared with one
        // character and runs on into the rest of the buffer.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        SP_DEVINFO_DATA device {};
        device.cbSize = sizeof device;
        if (!::SetupDiGetDeviceInterfaceDetailA(list.handle, &entry, detail, size, nullptr, &device))
            continue;
        PrinterInterface printer;
        printer.path = detail->DevicePath;
        // The name is filled in by the parse, so the vendor check has to come second.
        if (!parseUsbInterfacePath(printer.path, printer.name) || !isSupportedVendor(printer.name))
            continue;
        printer.location = registryText(list.handle, device, SPDRP_LOCATION_INFORMATION);
        found.push_back(printer);
    }
    return found;
}

} // namespace

std::vector<UsbDeviceEntry> enumerateUsbPrinterDevices()
{
    std::vector<UsbDeviceEntry> devices;
    for (const PrinterInterface& printer : printerInterfaces())
        devices.push_back({ printer.path, printer.location });
    return devices;
}

std::vector<UsbVendorDevice> enumerateUsbVendorDevices()
{
    const std::vector<PrinterInterface> printers = printerInterfaces();
    std::vector<UsbVendorDevice> devices;
    // No class GUID is given, so DIGCF_ALLCLASSES is required; the "USB" enumerator does the
    // narrowing.
    DeviceList list(::SetupDiGetClassDevsA(nullptr, "USB", nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT));
    if (list.handle == INVALID_HANDLE_VALUE)
        return devices;
    SP_DEVINFO_DATA device {};
    device.cbSize = sizeof device;
    for (DWORD index = 0; ::SetupDiEnumDeviceInfo(list.handle, index, &device); ++index) {
        UsbDeviceName name;
        if (!parseUsbInstanceId(instanceId(list.handle, device), name) || !isSupportedVendor(name))
            continue;
        UsbVendorDevice entry;
        entry.location = registryText(list.handle, device, SPDRP_LOCATION_INFORMATION);
        entry.product = registryText(list.handle, device, SPDRP_DEVICEDESC);
        // The printer interface is named after the same device instance.
        for (const PrinterInterface& printer : printers) {
            // Both sides have already passed the vendor check, so product and instance are enough
            // to match. A device without a match is still listed, its node left as constructed;
            // with several matches the last one wins.
            if (printer.name.productId == name.productId && printer.name.instance == name.instance)
                entry.node = printer.path;
        }
        devices.push_back(entry);
    }
    // Locations compare as text, so devices without one come first; those with equal locations
    // have no guaranteed order among themselves.
    std::sort(devices.begin(), devices.end(),
        [](const UsbVendorDevice& a, const UsbVendorDevice& b) { return a.location < b.location; });
    return devices;
}

} // namespace Kestrum
