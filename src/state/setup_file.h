// The setup file KVELDOR.CFG: eight settings, one a line, in a fixed order.
#pragma once

#include "platform/file_system.h"
#include "state/run_state.h"

namespace kveldor {

// Reads the eight settings; false when the file ends before all are read.
bool ReadSetupFile(TextReader& in, Settings& settings);

}  // namespace kveldor
