// A page's Save goes through the same check as the tool's "set": the values
// the page is about to send, the whole key set, against what the window
// knows of the printer (its limits). A refused Save sends nothing, says why
// in the activity log, and leaves the key set with the printer's last answer,
// so that a later refresh from the key set shows what the printer holds.
#pragma once

#include "key_sets.h"
#include "page_support/page_host.h"
#include "printer_facts.h"
#include "setting_change_operation.h"

#include <utility>

// Runs `fill` (the page's routine that copies its widgets into `keySet`) and
// prepares the result. True when the key set may be sent.
template <typename Fill>
bool prepareKeySetWrite(Kestrum::KeyValStore& keySet, Fill&& fill, const KeySets& keySets, PageHost& host)
{
    Kestrum::KeyValStore lastRead = keySet;
    std::forward<Fill>(fill)();
    PreparedSettingChange change
        = prepareSettingChange(keySet, printerFactsFrom(keySets.identityMap, keySets.limitsMap));
    if (!change.ready()) {
        keySet = std::move(lastRead);
        host.logError(change.refusal);
        return false;
    }
    keySet = std::move(change.request);
    return true;
}
