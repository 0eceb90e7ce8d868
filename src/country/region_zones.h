// CQ and ITU zones by US state and Canadian province. A call's prefix can
// mislead (a vanity call, a holder who moved): where the callbook places the
// holder in a state or province, its zones are the ones that count.
//
// Canadian provinces take the zones cty.dat gives the call area that serves
// them (QC: VE2, ON: VE3, ...). The US states come from a small table of this
// program's own (the zone maps of Debian's trustedqsl would serve, but that
// package brings a whole GUI with it): CQ zone 3, 4 or 5 per state, and the
// ITU zone (6, 7 or 8) of the states that lie in one ITU zone only; the ITU
// zone of a state it splits (MT, WI, IL, MS) stays the prefix's.
#pragma once

#include <string>

#include "country/country_file.h"

namespace kveldor {

// Sets the zones of facts from the region (a two-letter code as the
// callbook holds it) when facts are the United States' and region is a state
// of the lower 48 or DC, or facts are Canada's and region a province or
// territory (not NL, whose island and Labrador lie in other zones); true
// when anything was set.
bool ApplyRegionZones(const CountryFile& file, const std::string& region, CountryFacts& facts);

}  // namespace kveldor
