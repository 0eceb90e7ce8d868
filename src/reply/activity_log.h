// The activity log: one entry per request, each followed by a line of dashes.
#pragma once

#include <string>

#include "state/run_state.h"

namespace kveldor {

void WriteLogEntry(Run& run);
// Appends LogEntry and the separator line to the log.
void AppendLogEntryText(Run& run);

}  // namespace kveldor
