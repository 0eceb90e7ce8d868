// The request loop: per message, read its head, classify it by its subject,
// have it answered, then finish and record it.
#pragma once

#include "run/end_of_run.h"
#include "state/run_state.h"

namespace kveldor {

// Scans Subject into SubjectCalls and SubjectDigitCount (appending its blank).
void ScanSubject(RequestMessage& request);
bool IsInformationRequest(const std::string& subject);

// Handles every message of the open request file; returns the exit status of
// the orderly end of the run.
ExitStatus RunRequestLoop(Run& run);

}  // namespace kveldor
