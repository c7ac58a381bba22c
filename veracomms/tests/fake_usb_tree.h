// A fake sysfs and /dev tree for USB discovery: each printer is a class
// device under <root>/sys/class/usbmisc/lpN whose USB device holds idVendor,
// and whose node <root>/dev/usb/lpN is a symbolic link to a device of the
// test's choice (usually a pseudo-terminal). Every USB device is also linked
// from <root>/sys/bus/usb/devices, as the kernel does whether or not a driver
// is bound. Discovery reads the tree while the object lives; it is readable
// by every user, so that a test may look at it as an unprivileged one.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace Kestrum {

class FakeUsbTree {
public:
    // Simulated USB printers can be attached on this platform (the Windows
    // build has a tree of the same name that cannot).
    static constexpr bool worksHere() { return true; }

    FakeUsbTree()
    {
        char pattern[] = "/tmp/veracomms-usb-XXXXXX";
        root = ::mkdtemp(pattern);
        std::filesystem::permissions(root,
            std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
            std::filesystem::perm_options::add);
        std::filesystem::create_directories(root / "sys" / "class" / "usbmisc");
        std::filesystem::create_directories(root / "sys" / "bus" / "usb" / "devices");
        std::filesystem::create_directories(root / "dev" / "usb");
        ::setenv("VERACOMMS_SYSFS_ROOT", (root / "sys").c_str(), 1);
        ::setenv("VERACOMMS_DEV_ROOT", (root / "dev").c_str(), 1);
    }
    ~FakeUsbTree()
    {
        ::unsetenv("VERACOMMS_SYSFS_ROOT");
        ::unsetenv("VERACOMMS_DEV_ROOT");
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    FakeUsbTree(const FakeUsbTree&) = delete;
    FakeUsbTree& operator=(const FakeUsbTree&) = delete;

    // Adds lpName on USB port path port (e.g. "1-1.4") with the given vendor
    // id; its node links to target. Returns the node path discovery reports.
    std::string addPrinter(const std::string& lpName, const std::string& port, const std::string& vendor,
        const std::string& target)
    {
        namespace fs = std::filesystem;
        const fs::path usbDevice = addUsbDevice(port, vendor, "KV718 Duplex");
        const fs::path interface = usbDevice / (port + ":1.0");
        const fs::path classDevice = interface / "usbmisc" / lpName;
        fs::create_directories(classDevice);
        std::ofstream(classDevice / "uevent") << "MAJOR=180\nMINOR=0\nDEVNAME=usb/" << lpName << "\n";
        fs::create_directory_symlink("../..", classDevice / "device");
        fs::create_directory_symlink(fs::relative(classDevice, root / "sys" / "class" / "usbmisc"),
            root / "sys" / "class" / "usbmisc" / lpName);
        const fs::path node = root / "dev" / "usb" / lpName;
        fs::create_symlink(target, node);
        return node.string();
    }

    // A USB device on port with no printer-class node: its printer interface
    // has no driver bound. Returns the device's folder.
    std::filesystem::path addUsbDevice(
        const std::string& port, const std::string& vendor, const std::string& product)
    {
        namespace fs = std::filesystem;
        const fs::path usbDevice = root / "sys" / "devices" / "pci0000:00" / "usb1" / port;
        fs::create_directories(usbDevice / (port + ":1.0"));
        std::ofstream(usbDevice / "idVendor") << vendor << "\n";
        std::ofstream(usbDevice / "product") << product << "\n";
        fs::create_directory_symlink(fs::relative(usbDevice, root / "sys" / "bus" / "usb" / "devices"),
            root / "sys" / "bus" / "usb" / "devices" / port);
        return usbDevice;
    }

    std::filesystem::path root;
};

} // namespace Kestrum
