/*
 * Hands callers the VERACOMMS_VERSION that the library itself was compiled with.
 */
#include <veracomms/veracomms.h>

namespace Kestrum {

const char* libraryVersion()
{
    return VERACOMMS_VERSION;
}

} // namespace Kestrum
