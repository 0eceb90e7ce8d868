// Requests naming several calls: one request line per call from the subject,
// or one per body line; all answered in one list reply.
#pragma once

#include <string>

#include "state/run_state.h"

namespace kveldor {

inline constexpr int kMaxRequestLines = 25;

// source: "N" to take the request lines from the message body (read from the
// request file up to its end line, starting with line), otherwise the
// subject's calls each followed by one blank. status: "OK" when replies were
// composed, "No requests found >" when there was no request line.
void ScanRequestLines(Run& run, std::string& line, const std::string& source, std::string& status);

// The first blank-separated word of text that holds a digit, or empty text.
std::string FirstCallWord(const std::string& text);

}  // namespace kveldor
