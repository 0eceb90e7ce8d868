// The country file that logging programs share (cty.dat, shipped by
// Debian's hamradio-files in /usr/share/hamradio-files): which DXCC entity,
// continent, CQ and ITU zone and UTC offset a call sign belongs to.
//
// cty.dat holds one header line per entity, fields ended by ":" (name, CQ
// zone, ITU zone, continent, latitude, longitude with west positive, UTC
// offset, primary prefix; a "*" before it marks an entity only one award
// list counts), then its prefixes separated by "," up to a ";". "=CALL" is
// one exact call; a prefix or call may carry overrides: (cq) [itu]
// <lat/lon> {continent} ~offset~. cty.csv has the same entities by primary
// prefix, with the DXCC entity number as its third field.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kveldor {

inline constexpr const char* kCtyDatPath = "/usr/share/hamradio-files/cty.dat";
inline constexpr const char* kCtyCsvPath = "/usr/share/hamradio-files/cty.csv";

// What the file says of one call.
struct CountryFacts {
  std::string entity;          // "Canada"
  std::string primary_prefix;  // "VE" (without the "*")
  int dxcc = 0;                // from cty.csv; 0 when not known
  std::string continent;       // "NA"
  int cq_zone = 0;
  int itu_zone = 0;
  double latitude = 0, longitude = 0;  // degrees, north and west positive
  double utc_offset = 0;               // hours, as the file gives it (west of Greenwich positive)
  bool one_list_only = false;          // the "*" entities
};

class CountryFile {
 public:
  // Reads cty.dat text; false (and nothing kept) when it holds no entity.
  bool Parse(std::string_view cty_dat);
  // Adds the DXCC numbers from cty.csv text; lines it cannot use are skipped.
  void AddDxccNumbers(std::string_view cty_csv);

  // The facts for a call as written (letters in any case), portable forms
  // included; nothing for /MM and /AM (maritime and aeronautical mobile) and
  // for calls no prefix matches.
  std::optional<CountryFacts> Find(std::string_view call) const;

  // The version the file names by its exact entry =VERyyyymmdd ("20230502"),
  // or empty.
  const std::string& version() const { return version_; }
  size_t entities() const { return entities_.size(); }

 private:
  struct Overrides {
    int cq = 0, itu = 0;
    std::string continent;
    bool has_position = false, has_offset = false;
    double latitude = 0, longitude = 0, offset = 0;
  };
  struct Match {
    uint32_t entity;
    Overrides overrides;
  };
  std::optional<CountryFacts> Facts(const Match& match) const;
  const Match* LongestPrefix(std::string_view text) const;

  std::vector<CountryFacts> entities_;
  std::unordered_map<std::string, Match> prefixes_, exact_;
  size_t longest_prefix_ = 0;
  std::string version_;
};

// "Canada (DXCC 1), NA, CQ 5, ITU 9": the facts as one line's value.
std::string CountryLineText(const CountryFacts& facts);

}  // namespace kveldor
