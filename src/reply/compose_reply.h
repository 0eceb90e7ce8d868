// The part of a reply that depends on what was asked: head line, subject line,
// greeting and answer (information text, a call's white-pages section, or a
// request line's note). The trailer follows separately.
#pragma once

#include <string>

#include "state/run_state.h"

namespace kveldor {

// What a reply is: the information text, the answer to the subject's one
// call, or a list reply of request lines.
enum class ReplyMode { kInformation, kSingleCall, kList };

// The part of a reply that ComposeReply writes: for a list, line is the
// request line's number, 0 for the last of several; the first line opens the
// reply with its head.
struct LineTag {
  ReplyMode mode = ReplyMode::kSingleCall;
  int line = 0;
};

// call: the call to look up, requested_call: the call asked for when call is
// its newer call (empty otherwise). Sets the request's status: OK, or File not
// found when the information text is missing.
void ComposeReply(Run& run, RequestContext& request, const std::string& call, const std::string& requested_call,
                  LineTag tag);

}  // namespace kveldor
