// The Country line that kveldor.conf's "country = on" adds to each call's
// section of a reply, after its white-pages and callbook data:
//   Country  = Canada (DXCC 1), NA, CQ 5, ITU 9
// The country file is read through the platform on the run's first such
// line; where it cannot be read (hamradio-files not installed), one line on
// standard error says so and no Country line is added.
#pragma once

#include <string>

#include "state/run_state.h"

namespace kveldor {

// The line for call ("Country  = " and the facts; "Country  = not known"
// when no entity matches, empty when the country file cannot be read). A
// callbook state or province sets the zones where it tells them.
std::string CountryLine(Run& run, const std::string& call, const std::string& callbook_state);

// Puts line (with its CR LF) after the last line of section that is not
// empty; nothing when line is empty or section has no line.
void AddAfterLastLine(std::string& section, const std::string& line);

}  // namespace kveldor
