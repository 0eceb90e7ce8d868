// The reply to a search by mail: the subject SEARCH and one search a body
// line (CALL W1A*, NAME Smith, QTH Boston, ZIP 02134, HOME N9ZZZ), answered
// in one reply through the white pages' search index. Offered only when the
// sysop turned searches on.
#pragma once

#include <string>

#include "state/run_state.h"
#include "whitepages/wp_search.h"

namespace kveldor {

inline constexpr int kMaxSearchLines = 10;
inline constexpr size_t kMaxSearchMatches = 25;

// A search request: searches are on and the subject is SEARCH.
bool IsSearchRequest(const Run& run, const RequestMessage& message);

// Reads one search line (upper-cased): true with query set when it is one of
// the forms the mode allows.
bool ParseSearchLine(const std::string& line, SearchMode mode, SearchQuery& query);

// Composes the reply to the search lines of the body, read from the line in
// hand up to the end line (at most kMaxSearchLines are answered); the
// trailer step writes it. Sets the request's status: OK, or No requests
// found for a body without a search line.
void ComposeSearchReply(Run& run, RequestContext& request, std::string& line);

}  // namespace kveldor
