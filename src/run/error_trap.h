// The error trap: every run-time failure ends here. It shows the error, appends
// a report to ERROR.LOG and ends the run without deleting the request file.
#pragma once

#include <string>

#include "platform/error.h"
#include "run/end_of_run.h"
#include "state/run_state.h"

namespace kveldor {

// The text for an error number; empty for numbers without one.
std::string ErrorText(ErrorNumber number);

// Takes back the messages and log entry of the request in hand, so that no
// torn message is left for the BBS to import.
void TakeBackRequest(Run& run);

// Handles a failure; returns the exit status.
ExitStatus ErrorTrap(Run& run, ErrorNumber number);

}  // namespace kveldor
