// A user's own entry taken out of the white pages on request: the subject
// WP REMOVE (any case, blanks around it ignored), offered only when the sysop
// turned it on. The server never writes the white pages: it appends the
// request to the removal queue beside them (OPTOUT.Q), which kveldor-wp
// applies at its next run, and answers the sender.
//
// Only a message written at this BBS is taken: one whose routing lines (when
// it has any) all name this BBS. Mail forwarded from another BBS may carry any
// sender, so it is refused with a reply saying so. The call removed is always
// the sender's own, its SSID dropped, and only a plain call (letters and
// digits) is taken.
//
// The queue holds one line a request, "CALL MM-DD-YYYY HH:MM:SS HEAD" with
// CR LF, HEAD being the message's header line (its BID) with control bytes
// shown as "?", appended in one write. A line left torn by a power cut is
// ended before the next one is appended, so it can only ever be a line of its
// own that the reader throws away. kveldor-wp takes the queue aside by
// renaming it; a write that went to the file after it was taken aside (the
// name denotes another file once it is written) is written again to the new
// one, so no request is lost; one taken twice removes the same call twice.
#pragma once

#include <string>

#include "state/run_state.h"

namespace kveldor {

inline constexpr const char* kOptOutQueueName = "OPTOUT.Q";

// The subject asks for a removal and removals are on.
bool IsOptOutRequest(const Run& run, const RequestMessage& message);

// The call a sender's call removes: upper-cased, its SSID ("-" and one or two
// digits) dropped; false when what is left is no plain call (3 to 6 letters
// and digits, a letter and a digit among them).
bool OwnCallOf(const std::string& sender, std::string& call);

// The line the queue gets for a request of call, ending in CR LF.
std::string OptOutQueueLine(const std::string& call, const std::string& date, const std::string& time,
                            const std::string& header_line);

// Answers a removal request: skips its body up to the end line, queues the
// request when it is taken, and composes the reply saying what was done (the
// trailer step writes it). Sets the request's status.
void AnswerOptOutRequest(Run& run, RequestContext& request);

}  // namespace kveldor
