// Lookup of one call in the BBS's white-pages files.
#pragma once

#include <string>

#include "state/run_state.h"

namespace kveldor {

// Looks call up and sets report to its section of the reply (empty when
// nothing is to be reported). call becomes the call as stored in the matching
// record. Calls without a record are added to ForwardedCalls and ForwardBody.
void WpLookup(Run& run, std::string& call, std::string& report);

}  // namespace kveldor
