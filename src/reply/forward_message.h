// The copy of a request sent on to another BBS for calls not on file here.
#pragma once

#include "state/run_state.h"

namespace kveldor {

// Writes the forward message when the request's ForwardBody holds calls.
void WriteForwardMessage(Run& run, const RequestContext& request);

}  // namespace kveldor
