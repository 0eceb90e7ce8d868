// The orderly end of a run: final status line, removal of a log without
// entries, the answers flushed to the disk, deletion of the processed request
// file, cursor restored.
#pragma once

#include <iosfwd>

#include "state/run_state.h"

namespace kveldor {

// The server's exit statuses; main() hands the number to the system.
enum class ExitStatus : int {
  kOk = 0,              // an orderly run, or no request file
  kError = 1,           // a run-time failure, reported in ERROR.LOG
  kSetupError = 2,      // the setup file is missing or too short
  kLowMemory = 3,       // too little free memory
  kAlreadyRunning = 4,  // another run works on the same request file
};

constexpr int ToInt(ExitStatus status) { return static_cast<int>(status); }
// Writes the number (test messages show it so).
std::ostream& operator<<(std::ostream& out, ExitStatus status);

// The folder part of a DOS-style file name ("" for the working directory).
std::string FolderOf(const std::string& name);

ExitStatus EndOfRun(Run& run);

}  // namespace kveldor
