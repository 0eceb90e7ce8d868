// Requests naming several calls: one request line per call from the subject,
// or one per body line; all answered in one list reply.
#pragma once

#include <string>

#include "state/run_state.h"

namespace kveldor {

inline constexpr int kMaxRequestLines = 25;

// Where the request lines come from: the message body (read from the request
// file up to its end line, starting with the line in hand), or the subject's
// calls, each followed by one blank.
struct RequestSource {
  enum class Kind { kBody, kSubjectCalls };
  Kind kind = Kind::kBody;
  std::string subject_calls;
};

// Answers every request line in one list reply. Sets the request's status: OK
// when replies were composed, No requests found when there was no request line.
void ScanRequestLines(Run& run, RequestContext& request, std::string& line, const RequestSource& source);

// The first blank-separated word of text that holds a digit, or empty text.
std::string FirstCallWord(const std::string& text);

}  // namespace kveldor
