// The complete reply to a message the server cannot take a request from.
#pragma once

#include <string>

#include "state/run_state.h"

namespace kveldor {

// Appends the whole reply, end line included; status becomes "Not recognized ".
void WriteNotRecognizedReply(Run& run, std::string& status);

}  // namespace kveldor
