// The orderly end of a run: final status line, removal of a log without
// entries, the answers flushed to the disk, deletion of the processed request
// file, cursor restored.
#pragma once

#include "state/run_state.h"

namespace kveldor {

inline constexpr int kExitOk = 0;
inline constexpr int kExitError = 1;
inline constexpr int kExitSetupError = 2;
inline constexpr int kExitLowMemory = 3;
inline constexpr int kExitAlreadyRunning = 4;

// The folder part of a DOS-style file name ("" for the working directory).
std::string FolderOf(const std::string& name);

int EndOfRun(Run& run);

}  // namespace kveldor
