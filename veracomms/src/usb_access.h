// How this user stands with a printer's device node: whether it opens, and if
// not, why; and which other processes hold it open.
#pragma once

#include <veracomms/veracomms.h>

#include <string>
#include <vector>

namespace Kestrum {

// What a failed (or, for 0, a successful) open of a node says about access:
// the errno values are the same on every platform, which maps its own codes
// to them first.
UsbAccess accessFromOpenError(int error);

// Opens the node for a moment the way a session would and classifies the
// outcome; the holders are looked up only for a busy node.
void checkUsbNodeAccess(UsbDeviceDiagnosis& device);

// Processes other than this one with a descriptor on the same device as path,
// as far as /proc lets this user see them.
std::vector<int> processesHolding(const std::string& path);

} // namespace Kestrum
