// Opening a printer reports errno values (ENOENT, EACCES, EBUSY, ...) on every
// platform; this translates the Windows system error codes of CreateFile,
// ReadFile and WriteFile.
#pragma once

namespace Kestrum {

// The errno value for a GetLastError() code; EIO for codes with no
// counterpart, so a failure is never reported as success.
int errnoFromWindowsError(unsigned long error);

} // namespace Kestrum
