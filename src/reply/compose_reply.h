// The part of a reply that depends on what was asked: head line, subject line,
// greeting and answer (information text, a call's white-pages section, or a
// request line's note). The trailer follows separately.
#pragma once

#include <string>

#include "state/run_state.h"

namespace kveldor {

// line_tag: "I" information, "" single call, "1".."n" a request line of a list
// ("0" for the last of several). status: "B" on entry for a request line, "OK"
// otherwise; "OK" or "File not found " on return.
void ComposeReply(Run& run, const std::string& call, const std::string& line_tag, std::string& status);

}  // namespace kveldor
