// The activity log: one entry per request, each followed by a line of dashes.
#pragma once

#include <string>

#include "state/run_state.h"

namespace kveldor {

// The status as the log entry writes it.
std::string RequestStatusText(RequestStatus status);

// Builds the request's log entry and appends it.
void WriteLogEntry(Run& run, RequestContext& request);
// Appends an entry and the separator line to the log; the entry is kept as the
// run's LastLogEntry for the error report.
void AppendLogEntryText(Run& run, const std::string& entry);

}  // namespace kveldor
