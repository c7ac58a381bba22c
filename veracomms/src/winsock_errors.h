// The public header reports failed opens as errno values; Winsock reports its
// own codes. This is the one place that translates them.
#pragma once

namespace Kestrum {

// The errno value for a WSAGetLastError() code; EIO for codes with no
// counterpart, so a failure is never reported as success.
int errnoFromWinsockError(int error);

} // namespace Kestrum
