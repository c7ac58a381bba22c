// The device node in /dev: its owner, group and mode, this user's groups,
// and the udev rule that grants the node to whoever is logged in.
#include "usb_node_checks.h"

#include "printer_access.h"
#include "usb_node_owners.h"

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Tells whether the process's effective or supplementary groups include this one; a failed lookup
// counts as no.
bool inGroup(gid_t group)
{
    // POSIX leaves open whether getgroups lists the effective group, so it is compared on its own.
    if (getegid() == group)
        return true;
    // With size 0, getgroups only returns the count; the second call fills the list. A result of
    // -1 becomes 0 rather than a huge size.
    std::vector<gid_t> groups(std::size_t(std::max(getgroups(0, nullptr), 0)));
    groups.resize(std::size_t(std::max(getgroups(int(groups.size()), groups.data()), 0)));
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

} // namespace

// Explains an access that is taken as given: it opens nothing, and the first matching reason wins.
std::string usbNodeGrantedBy(const std::string& path)
{
    struct stat node { };
    if (stat(path.c_str(), &node) != 0)
        return "this user may open it";
    const mode_t readWrite = S_IRUSR | S_IWUSR;
    if (geteuid() == 0)
        return "this user is root";
    // Both bits must be set: mode 0666 passes, 0664 does not.
    if ((node.st_mode & (S_IROTH | S_IWOTH)) == (S_IROTH | S_IWOTH))
        return "every user may open it";
    if (node.st_uid == geteuid() && (node.st_mode & readWrite) == readWrite)
        return "this user owns it";
    if (inGroup(node.st_gid) && (node.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP))
        return "this user may open it through the group \""
            + PrinterAccess::groupName(node.st_gid).toStdString() + "\"";
    // Reached by elimination; the access list itself is not read.
    return "this user may open it through an access list: the udev rule " CORVANTA_UDEV_RULE
           " grants it to whoever is logged in at the computer";
}

bool usbNodeExists(const std::string& path)
{
    // stat needs no permission on the node itself, so a node this user may not open still counts.
    struct stat node { };
    return stat(path.c_str(), &node) == 0;
}

std::string usbNodeRefusal(const std::string& path)
{
    struct stat node { };
    stat(path.c_str(), &node);
    return "this user may not open " + path + " (group \""
        + PrinterAccess::groupName(node.st_gid).toStdString() + "\")";
}

std::string usbNodeHolders(const std::vector<int>& processIds)
{
    return processIds.empty() ? "another program has it open"
                              : "held open by " + PrinterAccess::processNames(processIds).toStdString();
}

std::string attachPrinterAdvice()
{
    // With nothing after the colon, lsusb matches every product of the vendor.
    return "Connect the printer with a USB cable and switch it on; \"lsusb -d " KESTRUM_USB_VENDOR_ID
           ":\" then lists it. For a network printer: corvanta-cli --ip ADDRESS doctor.";
}
