#include "windows_errors.h"

#include <cerrno>
#include <windows.h>

namespace Kestrum {

int errnoFromWindowsError(unsigned long error)
{
    switch (error) {
    case ERROR_SUCCESS:
        return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
        return EACCES;
    // Another program (the print spooler, another copy of this one) holds the printer.
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
        return EBUSY;
    // The printer was unplugged or switched off while the name was still listed.
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_NOT_READY:
    case ERROR_GEN_FAILURE:
        return ENODEV;
    case ERROR_SEM_TIMEOUT:
    case WAIT_TIMEOUT:
        return ETIMEDOUT;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_INVALID_PARAMETER:
        return EINVAL;
    default:
        return EIO;
    }
}

} // namespace Kestrum
