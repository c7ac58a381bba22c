// Discovery through sysfs. Each USB printer-class device appears as
// <sysfs>/class/usbmisc/lpN; its "device" link leads to the USB interface,
// whose parent directory is the USB device (named after its port path, e.g.
// "1-1.4") holding "idVendor". The node is <dev>/usb/lpN, or the DEVNAME of
// the class device's "uevent" file.
//
// Every USB device, bound to a driver or not, is also linked from
// <sysfs>/bus/usb/devices under its port path; its interfaces sit beside it
// as "<port>:<configuration>.<interface>", and a bound printer interface
// holds usbmisc/lpN.
//
// VERACOMMS_SYSFS_ROOT and VERACOMMS_DEV_ROOT replace "/sys" and "/dev", so
// that tests can run discovery against a tree of their own whose nodes are
// pseudo-terminals.
#include "usb_discovery.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace Kestrum {

namespace {

namespace fs = std::filesystem;

fs::path rootFromEnvironment(const char* variable, const char* fallback)
{
    const char* value = std::getenv(variable);
    return fs::path(value && *value ? value : fallback);
}

std::string trimmed(std::string text)
{
    const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    text.erase(text.begin(), std::find_if(text.begin(), text.end(), notSpace));
    text.erase(std::find_if(text.rbegin(), text.rend(), notSpace).base(), text.end());
    return text;
}

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string firstLine(const fs::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return trimmed(line);
}

std::string devName(const fs::path& classDevice)
{
    std::ifstream in(classDevice / "uevent");
    std::string line;
    const std::string key = "DEVNAME=";
    while (std::getline(in, line))
        if (line.compare(0, key.size(), key) == 0)
            return trimmed(line.substr(key.size()));
    return "usb/" + classDevice.filename().string();
}

// "lp10" after "lp9": the number, not the text, orders the devices.
long deviceNumber(const std::string& name)
{
    const auto digits = name.find_first_of("0123456789");
    return digits == std::string::npos ? -1 : std::strtol(name.c_str() + digits, nullptr, 10);
}

bool ofSupportedVendor(const fs::path& usbDevice)
{
    return lowerCase(firstLine(usbDevice / "idVendor")) == lowerCase(KESTRUM_USB_VENDOR_ID);
}

// The node of the first printer-class device under any interface of the device.
std::string printerNode(const fs::path& usbDevice, const fs::path& devRoot)
{
    const std::string interfacePrefix = usbDevice.filename().string() + ":";
    std::error_code error;
    for (fs::directory_iterator it(usbDevice, error), end; !error && it != end; it.increment(error)) {
        if (it->path().filename().string().compare(0, interfacePrefix.size(), interfacePrefix) != 0)
            continue;
        std::error_code inner;
        for (fs::directory_iterator lp(it->path() / "usbmisc", inner), done; !inner && lp != done;
             lp.increment(inner))
            if (lp->path().filename().string().compare(0, 2, "lp") == 0)
                return (devRoot / devName(lp->path())).string();
    }
    return {};
}

} // namespace

std::vector<UsbVendorDevice> enumerateUsbVendorDevices()
{
    const fs::path sysRoot = rootFromEnvironment("VERACOMMS_SYSFS_ROOT", "/sys");
    const fs::path devRoot = rootFromEnvironment("VERACOMMS_DEV_ROOT", "/dev");

    std::vector<UsbVendorDevice> devices;
    std::error_code error;
    for (fs::directory_iterator it(sysRoot / "bus" / "usb" / "devices", error), end; !error && it != end;
         it.increment(error)) {
        // Interfaces ("1-1.4:1.0") carry no idVendor of their own.
        if (it->path().filename().string().find(':') != std::string::npos)
            continue;
        std::error_code resolved;
        const fs::path usbDevice = fs::canonical(it->path(), resolved);
        if (resolved || !ofSupportedVendor(usbDevice))
            continue;
        devices.push_back({ it->path().filename().string(), firstLine(usbDevice / "product"),
            printerNode(usbDevice, devRoot) });
    }
    std::sort(devices.begin(), devices.end(),
        [](const UsbVendorDevice& a, const UsbVendorDevice& b) { return a.location < b.location; });
    return devices;
}

std::vector<UsbDeviceEntry> enumerateUsbPrinterDevices()
{
    const fs::path sysRoot = rootFromEnvironment("VERACOMMS_SYSFS_ROOT", "/sys");
    const fs::path devRoot = rootFromEnvironment("VERACOMMS_DEV_ROOT", "/dev");

    std::vector<fs::path> classDevices;
    std::error_code error;
    for (fs::directory_iterator it(sysRoot / "class" / "usbmisc", error), end; !error && it != end;
         it.increment(error))
        if (it->path().filename().string().compare(0, 2, "lp") == 0)
            classDevices.push_back(it->path());
    std::sort(classDevices.begin(), classDevices.end(), [](const fs::path& a, const fs::path& b) {
        return deviceNumber(a.filename().string()) < deviceNumber(b.filename().string());
    });

    std::vector<UsbDeviceEntry> entries;
    for (const fs::path& classDevice : classDevices) {
        const fs::path interface = fs::canonical(classDevice / "device", error);
        if (error)
            continue;
        const fs::path usbDevice = interface.parent_path();
        if (!ofSupportedVendor(usbDevice))
            continue;
        entries.push_back({ (devRoot / devName(classDevice)).string(), usbDevice.filename().string() });
    }
    return entries;
}

} // namespace Kestrum
