// One whole run of the server on a platform.
#pragma once

#include <string>

#include "platform/platform.h"

namespace kveldor {

// Runs the server with the given command tail (the arguments joined by
// blanks); returns the exit status.
int RunKveldor(Platform& platform, const std::string& command_tail);

}  // namespace kveldor
