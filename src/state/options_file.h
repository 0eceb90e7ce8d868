// kveldor.conf: this program's own settings file in the working directory,
// for what goes beyond the setup file. Lines "key = value", "#" starts a
// comment, blank lines are skipped. Without the file every setting is off
// and every reply and file is as without it. A key it does not know, or a
// value it cannot use, costs one line on standard error and is ignored; a
// file that cannot be read likewise. A run never fails over it.
#pragma once

#include <string>

#include "platform/console.h"
#include "platform/file_system.h"
#include "state/run_state.h"

namespace kveldor {

inline constexpr const char* kOptionsFileName = "kveldor.conf";

// Reads the file when it is there; options keeps what it does not set.
void ReadOptionsFile(FileSystem& files, Console& console, Options& options);

}  // namespace kveldor
