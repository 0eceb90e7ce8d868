// Start of a run: file names from the command line, the request-file test,
// status line, setup file, log header, memory check.
#pragma once

#include <string>

#include "state/run_state.h"

namespace kveldor {

enum class StartOutcome {
  kRequestLoop,     // settings read, request file open
  kSilentEnd,       // no request file: nothing shown, written or deleted
  kAlreadyRunning,  // another run holds the request file
  kSetupError,      // setup file missing or short
  kLowMemory,       // abort entry logged
};

StartOutcome StartUp(Run& run, const std::string& command_tail);

// Request and import file names from the command tail.
void RequestFileNames(const std::string& command_tail, std::string& request_file, std::string& reply_file);

// The program's notice: ProgramIdent after its first 15 characters.
std::string ProgramNotice(const RunConstants& constants);

}  // namespace kveldor
