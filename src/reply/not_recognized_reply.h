// The complete reply to a message the server cannot take a request from.
#pragma once

#include <string>

#include "state/run_state.h"

namespace kveldor {

// Appends the whole reply, end line included; the request's status becomes
// Not recognized.
void WriteNotRecognizedReply(Run& run, RequestContext& request);

}  // namespace kveldor
