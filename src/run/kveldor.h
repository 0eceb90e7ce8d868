// One whole run of the server on a platform.
#pragma once

#include <string>

#include "platform/platform.h"
#include "run/end_of_run.h"

namespace kveldor {

// Runs the server with the given command tail (the arguments joined by
// blanks); returns the exit status.
ExitStatus RunKveldor(Platform& platform, const std::string& command_tail);

}  // namespace kveldor
