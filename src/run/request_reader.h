// Reading one message head from the request file: header line, sender, the
// per-request callbook step, subject, routing lines and the first body line.
#pragma once

#include <string>

#include "state/run_state.h"

namespace kveldor {

// Fills message from the request file; false when the file ended before a
// header line was found.
bool ReadMessageHead(Run& run, RequestMessage& message);

// The BBS a routing line names after its first "@" (a ":" or blanks after
// the "@" passed over), up to its first "." or blank, upper-cased; empty
// when it names none.
std::string RoutingLineBbs(const std::string& line);

// Takes the home BBS from the last routing line into SenderAddress and
// OriginRoute.
void ApplyLastRoutingLine(RequestMessage& request, std::string line);

}  // namespace kveldor
