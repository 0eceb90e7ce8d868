// Repair of an import file that a killed run left ending inside a message.
#pragma once

#include <string_view>

#include "state/run_state.h"

namespace kveldor {

// A run killed while it writes a message may leave that message torn, and no
// take-back can run then. Before this run appends, the import file's tail
// after its last end line is cut off when it is a message of this program's
// form cut short (see IsTornImportTail); any other text stays. Then a file
// that ends inside a line gets its line end, so the next head starts a line
// of its own. The request file was kept by the killed run, so a cut request
// is answered again. The file is read from its end back to its last end
// line, in pieces.
void RepairImportTail(Run& run);

}  // namespace kveldor
