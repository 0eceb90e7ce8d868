/*
 * Replaces the CQ and ITU zones in a call's facts by those of the holder's state or province,
 * branching on the primary prefix K or VE. States are answered from a constant table, while a
 * province leads to a call-area prefix whose zones are looked up in the country file. Facts of
 * another country, or a region its table lacks, come back unchanged with false.
 */
#include "country/region_zones.h"

namespace kveldor {

namespace {

struct StateZones {
  const char* state;
  int cq, itu;  // itu 0: the state lies in more than one
};
constexpr StateZones kStates[] = {
    {"AL", 4, 8}, {"AR", 4, 7}, {"AZ", 3, 6}, {"CA", 3, 6}, {"CO", 4, 7}, {"CT", 5, 8}, {"DC", 5, 8},
    {"DE", 5, 8}, {"FL", 5, 8}, {"GA", 5, 8}, {"IA", 4, 7}, {"ID", 3, 6}, {"IL", 4, 0}, {"IN", 4, 8},
    {"KS", 4, 7}, {"KY", 4, 8}, {"LA", 4, 7}, {"MA", 5, 8}, {"MD", 5, 8}, {"ME", 5, 8}, {"MI", 4, 8},
    {"MN", 4, 7}, {"MO", 4, 7}, {"MS", 4, 0}, {"MT", 4, 0}, {"NC", 5, 8}, {"ND", 4, 7}, {"NE", 4, 7},
    {"NH", 5, 8}, {"NJ", 5, 8}, {"NM", 4, 7}, {"NV", 3, 6}, {"NY", 5, 8}, {"OH", 4, 8}, {"OK", 4, 7},
    {"OR", 3, 6}, {"PA", 5, 8}, {"RI", 5, 8}, {"SC", 5, 8}, {"SD", 4, 7}, {"TN", 4, 8}, {"TX", 4, 7},
    {"UT", 3, 6}, {"VA", 5, 8}, {"VT", 5, 8}, {"WA", 3, 6}, {"WI", 4, 0}, {"WV", 5, 8}, {"WY", 4, 7},
};

// The call area cty.dat gives each province's zones to.
struct ProvincePrefix {
  const char* province;
  const char* prefix;
};
constexpr ProvincePrefix kProvinces[] = {
    {"NS", "VE1"}, {"QC", "VE2"}, {"ON", "VE3"}, {"MB", "VE4"}, {"SK", "VE5"}, {"AB", "VE6"},
    {"BC", "VE7"}, {"NT", "VE8"}, {"NB", "VE9"}, {"NU", "VY0"}, {"YT", "VY1"}, {"PE", "VY2"},
};

}  // namespace

bool ApplyRegionZones(const CountryFile& file, const std::string& region, CountryFacts& facts) {
  if (facts.primary_prefix == "K") {
    for (const StateZones& s : kStates) {
      if (region != s.state) continue;
      facts.cq_zone = s.cq;
      // IL has cq 4 and itu 0: the CQ zone becomes 4, the ITU zone keeps the value it came with,
      // and the result is still true.
      if (s.itu > 0) facts.itu_zone = s.itu;
      return true;
    }
  } else if (facts.primary_prefix == "VE") {
    for (const ProvincePrefix& p : kProvinces) {
      if (region != p.province) continue;
      const std::optional<CountryFacts> area = file.Find(p.prefix);
      // Checked before either zone is written, so a failed lookup leaves facts as they were.
      if (!area || area->primary_prefix != "VE") return false;
      facts.cq_zone = area->cq_zone;
      facts.itu_zone = area->itu_zone;
      return true;
    }
  }
  return false;
}

}  // namespace kveldor
