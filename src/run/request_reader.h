// Reading one message head from the request file: header line, sender, the
// per-request callbook step, subject, routing lines and the first body line.
#pragma once

#include <string>

#include "state/run_state.h"

namespace kveldor {

// Fills run.request; false when the file ended before a header line was found.
bool ReadMessageHead(Run& run);

// The sender's call of a header line: it starts at the second character after
// the first "<" and must be followed by a blank.
bool HeaderSenderCall(const std::string& line, std::string& call);

// Takes the home BBS from the last routing line into SenderAddress and
// OriginRoute.
void ApplyLastRoutingLine(RequestMessage& request, std::string line);

}  // namespace kveldor
