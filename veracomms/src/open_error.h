// Why the last printer open on this thread failed, kept for lastOpenError().
#pragma once

namespace Kestrum {

// errno of a failed open (0 records a success).
void recordOpenError(int error);

} // namespace Kestrum
