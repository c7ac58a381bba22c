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
