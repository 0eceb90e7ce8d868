// Lookup of one call in the BBS's white-pages files.
#pragma once

#include <string>

#include "state/run_state.h"

namespace kveldor {

// Looks call up and sets report to its section of the reply (empty when
// nothing is to be reported). call becomes the call as stored in the matching
// record. requested_call is the call that was asked for when call is its newer
// call (empty otherwise): it is looked up first, and its section comes before
// the newer call's. Calls without a record are added to the request's
// ForwardedCalls and ForwardBody. callbook_state, when given, gets the state
// or province of the callbook record last looked at (empty without one).
void WpLookup(Run& run, RequestContext& request, std::string& call, const std::string& requested_call,
              std::string& report, std::string* callbook_state = nullptr);

}  // namespace kveldor
