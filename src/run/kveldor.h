// One whole run of the server on a platform.
#pragma once

#include <string>

#include "platform/platform.h"
#include "state/run_state.h"

namespace kveldor {

// Runs the server with the given command tail (the arguments joined by
// blanks); returns the exit status. search: whether searches by mail are
// offered (off unless the sysop turns them on).
int RunKveldor(Platform& platform, const std::string& command_tail, SearchMode search = SearchMode::kOff);

}  // namespace kveldor
