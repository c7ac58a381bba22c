// Whether a page shows settings the user changed and has not saved: the
// page's own routine that fills its key set from its inputs (as Save does)
// is run on the set, the result compared with what the printer reported, and
// the set put back as it was.
#pragma once

#include <veracomms/veracomms.h>

#include <functional>

inline bool inputsDifferFromKeySet(Kestrum::KeyValStore& keySet, const std::function<void()>& fillFromInputs)
{
    const Kestrum::KeyValStore reported = keySet;
    fillFromInputs();
    const bool differ = keySet != reported;
    keySet = reported;
    return differ;
}
