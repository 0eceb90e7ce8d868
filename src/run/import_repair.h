// Repair of an import file that a killed run left ending inside a message.
#pragma once

#include "state/run_state.h"

namespace kveldor {

// A run that is killed while it writes a message leaves that message torn,
// and no take-back can run then. Before this run appends, the import file is
// cut back to the end of its last whole message: from the first "SP " head
// line after the last "/EX" line, or from an unfinished last line, to the end
// goes. The request file was kept by the killed run, so the cut request is
// answered again. Reads the file in pieces; memory does not grow with it.
void CutTornImportTail(Run& run);

}  // namespace kveldor
