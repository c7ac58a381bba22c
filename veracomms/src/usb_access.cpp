#include "usb_access.h"

#include <cerrno>

namespace Kestrum {

UsbAccess accessFromOpenError(int error)
{
    switch (error) {
    case 0:
        return UsbAccess::Opens;
    case EACCES:
    case EPERM:
        return UsbAccess::NoPermission;
    case EBUSY:
        return UsbAccess::Busy;
    // The node is left over from a device that went away, or the driver let go of it.
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return UsbAccess::NoPrinterNode;
    default:
        return UsbAccess::OpenFailed;
    }
}

} // namespace Kestrum
