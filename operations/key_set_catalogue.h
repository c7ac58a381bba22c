// Which keys each page's key set holds, and which spin box each printer limit
// bounds.
#pragma once

#include "key_sets.h"

#include <string>
#include <vector>

// One printer limit and the spin box (by object name) whose range it sets.
struct LimitTarget {
    const char* key;
    const char* spinBoxName;
};

// Fills every key set with all of its keys (empty values) and the limits map
// with every limited key (three empty texts). Existing values are kept.
void initialiseKeySets(KeySets& keySets);

// The limited keys in the order the limits are applied.
const std::vector<LimitTarget>& limitTargets();

// The text settings the pages write (the language, the static addresses).
// No widget shows their limits, but their maximum length is read with the
// others, so that a Save refuses a text the printer would not hold.
const std::vector<const char*>& limitedTextKeys();
