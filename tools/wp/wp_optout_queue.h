// The removal queue the server appends to beside the white pages (OPTOUT.Q):
// one line a user's own request to be taken out, "CALL MM-DD-YYYY HH:MM:SS
// HEAD", HEAD being the request's message head. kveldor-wp takes the queue
// aside under the white-pages lock by renaming it to OPTOUT.TAKEN (the
// server then starts a new one, and writes again a line that went to the
// file after it was renamed), applies every line of the taken file and
// removes it only then; a taken file left by a killed run is applied first.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kveldor::wp {

inline constexpr const char* kOptOutQueueName = "OPTOUT.Q";
inline constexpr const char* kOptOutTakenName = "OPTOUT.TAKEN";

struct OptOutRequest {
  std::string call;
  std::string when;  // "MM-DD-YYYY HH:MM:SS" as the server wrote it
  std::string head;  // the request's message head, for the audit log
};

struct OptOutQueue {
  std::vector<OptOutRequest> requests;
  long bad = 0;  // whole lines that are no request (a torn tail ended by a later write among them)
};

// Reads the queue's whole lines (LF, a CR before it dropped); the bytes after
// the last line end are a write cut short and are left out.
OptOutQueue ReadOptOutQueue(std::string_view text);

}  // namespace kveldor::wp
