// What every fuzz target checks: the library's outcome (bytes, null and what
// was stored through outLen) equals the outcome of the reader written again
// from its rules; any difference aborts with both described.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "Reference.h"

namespace quorvane::fuzz {

inline void ExpectSame(const reference::Outcome& library, const reference::Outcome& rules, const char* what) {
    if (library == rules) return;
    std::fprintf(stderr, "%s differs from its rules\n  library: %s\n  rules:   %s\n", what,
                 reference::Describe(library, &rules).c_str(), reference::Describe(rules, &library).c_str());
    std::abort();
}

}  // namespace quorvane::fuzz
