// The kernel's USB printer driver lets one process open a node at a time and
// answers every other open with EBUSY, so a failed open tells busy from
// forbidden from gone. Who holds the node shows in /proc/<pid>/fd, whose
// links resolve to the same character device.
#include "usb_access.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace Kestrum {

namespace {

namespace fs = std::filesystem;

bool isProcessId(const std::string& name)
{
    return !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

void checkUsbNodeAccess(UsbDeviceDiagnosis& device)
{
    if (device.path.empty()) {
        device.access = UsbAccess::NoPrinterNode;
        return;
    }
    const int fd = ::open(device.path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    device.openError = fd < 0 ? errno : 0;
    if (fd >= 0)
        ::close(fd);
    device.access = accessFromOpenError(device.openError);
    if (device.access == UsbAccess::Busy)
        device.holders = processesHolding(device.path);
}

std::vector<int> processesHolding(const std::string& path)
{
    struct stat node { };
    if (::stat(path.c_str(), &node) != 0 || !S_ISCHR(node.st_mode))
        return {};
    const std::string self = std::to_string(::getpid());
    std::vector<int> holders;
    std::error_code error;
    for (fs::directory_iterator process("/proc", error), end; !error && process != end;
         process.increment(error)) {
        const std::string pid = process->path().filename().string();
        if (!isProcessId(pid) || pid == self)
            continue;
        // Other users' descriptors are hidden from an unprivileged caller; they are skipped.
        std::error_code hidden;
        for (fs::directory_iterator fd(process->path() / "fd", hidden), done; !hidden && fd != done;
             fd.increment(hidden)) {
            struct stat target { };
            if (::stat(fd->path().c_str(), &target) == 0 && S_ISCHR(target.st_mode)
                && target.st_rdev == node.st_rdev) {
                holders.push_back(std::atoi(pid.c_str()));
                break;
            }
        }
    }
    return holders;
}

} // namespace Kestrum
