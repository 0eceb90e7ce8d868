// The end of every composed reply: the sysop's trailer lines, an empty line,
// the rotating line taken in turn from the rotation file, the program
// identification and the end line.
#pragma once

#include "state/run_state.h"

namespace kveldor {

// Chooses the next rotating line and advances the rotation file's counter in
// place. Never fails: any trouble with the rotation file just leaves the line out.
// Sets the request's ReplyTrailer.
void AdvanceRotatingLine(Run& run, RequestContext& request);
void AppendReplyTrailer(Run& run, RequestContext& request);

}  // namespace kveldor
