#include "country/country_file.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "common/text.h"

namespace kveldor {

namespace {

std::string_view Trim(std::string_view text) {
  const size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return std::string_view();
  const size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(start, end - start + 1);
}

bool ParseInt(std::string_view text, int& value) {
  text = Trim(text);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// A header field or override that can go into a reply line: no control
// byte (a line end in it would start a line of its own).
bool IsPlainText(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 32 || c == 127) return false;
  return true;
}

// A continent as the file writes them: two capital letters.
bool IsContinent(std::string_view text) {
  return text.size() == 2 && text[0] >= 'A' && text[0] <= 'Z' && text[1] >= 'A' && text[1] <= 'Z';
}

bool ParseNumber(std::string_view text, double& value) {
  const std::string copy(Trim(text));
  if (copy.empty()) return false;
  char* end = nullptr;
  value = std::strtod(copy.c_str(), &end);
  return end == copy.c_str() + copy.size();
}

// The text between open and close in an alias, removed from it; empty when
// there is none.
std::string TakeBetween(std::string& alias, char open, char close) {
  const size_t start = alias.find(open);
  if (start == std::string::npos) return std::string();
  const size_t end = alias.find(close, start + 1);
  if (end == std::string::npos) return std::string();
  std::string taken = alias.substr(start + 1, end - start - 1);
  alias.erase(start, end - start + 1);
  return taken;
}

// The portable suffixes that say nothing of where the station is.
bool IsIgnoredSuffix(std::string_view part) { return part == "P" || part == "M" || part == "QRP" || part == "A"; }

// A part of a portable call that is a call sign of its own: letters and
// digits with a digit after its first character and a letter after that
// digit (W1AW, DL1ABC; not OE, KH6 or 4).
bool LooksLikeCall(std::string_view part) {
  const size_t digit = part.find_first_of("0123456789", 1);
  return digit != std::string_view::npos && part.find_first_not_of("0123456789", digit) != std::string_view::npos;
}

}  // namespace

bool CountryFile::Parse(std::string_view text) {
  std::vector<CountryFacts> entities;
  std::unordered_map<std::string, Match> prefixes, exact;
  // Room for about as many keys as the file has commas, so that no table
  // grows while it is filled.
  const size_t keys = static_cast<size_t>(std::count(text.begin(), text.end(), ','));
  exact.reserve(keys);
  prefixes.reserve(keys / 4);
  size_t longest = 0;
  std::string version;
  size_t at = 0;
  while (at < text.size()) {
    // The header: eight fields, each ended by ":".
    std::string_view fields[8];
    bool whole = true;
    for (std::string_view& field : fields) {
      const size_t colon = text.find(':', at);
      if (colon == std::string_view::npos) {
        whole = false;
        break;
      }
      field = Trim(text.substr(at, colon - at));
      at = colon + 1;
    }
    if (!whole) break;
    const size_t end = text.find(';', at);
    std::string_view aliases = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    at = end == std::string_view::npos ? text.size() : end + 1;

    CountryFacts facts;
    facts.entity = std::string(fields[0]);
    double offset = 0;
    if (!ParseInt(fields[1], facts.cq_zone) || !ParseInt(fields[2], facts.itu_zone) ||
        !ParseNumber(fields[4], facts.latitude) || !ParseNumber(fields[5], facts.longitude) ||
        !ParseNumber(fields[6], offset) || fields[7].empty() || !IsContinent(fields[3]) || !IsPlainText(fields[0]) ||
        !IsPlainText(fields[7]))
      continue;  // a header that cannot be read: its entity is left out
    facts.continent = std::string(fields[3]);
    facts.utc_offset = offset;
    facts.one_list_only = fields[7][0] == '*';
    facts.primary_prefix = std::string(facts.one_list_only ? fields[7].substr(1) : fields[7]);
    const uint32_t index = static_cast<uint32_t>(entities.size());
    entities.push_back(facts);

    size_t from = 0;
    while (from <= aliases.size()) {
      size_t comma = aliases.find(',', from);
      if (comma == std::string_view::npos) comma = aliases.size();
      std::string alias(Trim(aliases.substr(from, comma - from)));
      from = comma + 1;
      if (alias.empty()) continue;
      Match match{index, {}};
      Overrides& o = match.overrides;
      std::string taken = TakeBetween(alias, '(', ')');
      if (!taken.empty()) ParseInt(taken, o.cq);
      taken = TakeBetween(alias, '[', ']');
      if (!taken.empty()) ParseInt(taken, o.itu);
      taken = TakeBetween(alias, '<', '>');
      if (!taken.empty()) {
        const size_t slash = taken.find('/');
        o.has_position = slash != std::string::npos && ParseNumber(taken.substr(0, slash), o.latitude) &&
                         ParseNumber(taken.substr(slash + 1), o.longitude);
      }
      taken = TakeBetween(alias, '{', '}');
      if (IsContinent(taken)) o.continent = taken;
      taken = TakeBetween(alias, '~', '~');
      if (!taken.empty()) o.has_offset = ParseNumber(taken, o.offset);
      alias = UpperCase(std::string(Trim(alias)));
      if (alias.empty()) continue;
      // A call or prefix listed twice counts where it first stands.
      if (alias[0] == '=') {
        alias.erase(0, 1);
        // =VERyyyymmdd names the file's version.
        if (version.empty() && alias.size() == 11 && alias.compare(0, 3, "VER") == 0 &&
            alias.find_first_not_of("0123456789", 3) == std::string::npos)
          version = alias.substr(3);
        if (!alias.empty()) exact.emplace(alias, match);
      } else {
        longest = std::max(longest, alias.size());
        prefixes.emplace(alias, match);
      }
    }
  }
  if (entities.empty()) return false;
  entities_ = std::move(entities);
  prefixes_ = std::move(prefixes);
  exact_ = std::move(exact);
  longest_prefix_ = longest;
  version_ = std::move(version);
  return true;
}

void CountryFile::AddDxccNumbers(std::string_view csv) {
  std::unordered_map<std::string, int> numbers;
  size_t at = 0;
  while (at < csv.size()) {
    size_t end = csv.find('\n', at);
    if (end == std::string_view::npos) end = csv.size();
    const std::string_view line = csv.substr(at, end - at);
    at = end + 1;
    const size_t first = line.find(','), second = first == std::string_view::npos ? first : line.find(',', first + 1);
    const size_t third = second == std::string_view::npos ? second : line.find(',', second + 1);
    if (third == std::string_view::npos) continue;
    std::string_view prefix = Trim(line.substr(0, first));
    if (!prefix.empty() && prefix[0] == '*') prefix.remove_prefix(1);
    int number = 0;
    if (ParseInt(line.substr(second + 1, third - second - 1), number)) numbers.emplace(std::string(prefix), number);
  }
  for (CountryFacts& facts : entities_) {
    const auto it = numbers.find(facts.primary_prefix);
    if (it != numbers.end()) facts.dxcc = it->second;
  }
}

std::optional<CountryFacts> CountryFile::Facts(const Match& match) const {
  CountryFacts facts = entities_[match.entity];
  const Overrides& o = match.overrides;
  if (o.cq > 0) facts.cq_zone = o.cq;
  if (o.itu > 0) facts.itu_zone = o.itu;
  if (!o.continent.empty()) facts.continent = o.continent;
  if (o.has_position) facts.latitude = o.latitude, facts.longitude = o.longitude;
  if (o.has_offset) facts.utc_offset = o.offset;
  return facts;
}

const CountryFile::Match* CountryFile::LongestPrefix(std::string_view text) const {
  std::string key(text.substr(0, std::min(text.size(), longest_prefix_)));
  for (; !key.empty(); key.pop_back()) {
    const auto it = prefixes_.find(key);
    if (it != prefixes_.end()) return &it->second;
  }
  return nullptr;
}

std::optional<CountryFacts> CountryFile::Find(std::string_view given) const {
  const std::string call = UpperCase(std::string(Trim(given)));
  if (call.empty() || entities_.empty()) return std::nullopt;
  // An exact call, as written, beats every rule below.
  if (const auto it = exact_.find(call); it != exact_.end()) return Facts(it->second);

  std::vector<std::string_view> parts;
  for (size_t from = 0; from <= call.size();) {
    size_t slash = call.find('/', from);
    if (slash == std::string::npos) slash = call.size();
    if (slash > from) parts.push_back(std::string_view(call).substr(from, slash - from));
    from = slash + 1;
  }
  // Maritime and aeronautical mobile are in no entity.
  for (std::string_view part : parts)
    if (part == "MM" || part == "AM") return std::nullopt;
  while (parts.size() > 1 && IsIgnoredSuffix(parts.back())) parts.pop_back();
  if (parts.empty()) return std::nullopt;
  if (parts.size() == 1) {
    // Without its suffixes the call may be an exact one.
    if (const auto it = exact_.find(std::string(parts[0])); it != exact_.end()) return Facts(it->second);
    const Match* match = LongestPrefix(parts[0]);
    return match ? Facts(*match) : std::nullopt;
  }
  std::string_view station = parts[0], other = parts[1];
  // W1AW/4: the station in another call area of its own country.
  if (other.size() == 1 && other[0] >= '0' && other[0] <= '9') {
    std::string moved(station);
    const size_t digit = moved.find_last_of("0123456789");
    if (digit != std::string::npos) moved[digit] = other[0];
    const Match* match = LongestPrefix(moved);
    return match ? Facts(*match) : std::nullopt;
  }
  // OE/DL1ABC and DL1ABC/OE: the side that is a call is the station, the
  // other side the prefix that decides; where both or neither look like
  // calls, the shorter side decides (the first of two of one length).
  const bool first_is_call = LooksLikeCall(station), second_is_call = LooksLikeCall(other);
  std::string_view prefix;
  if (first_is_call != second_is_call) prefix = first_is_call ? other : station;
  else prefix = other.size() < station.size() ? other : station;
  const Match* match = LongestPrefix(prefix);
  return match ? Facts(*match) : std::nullopt;
}

std::string CountryLineText(const CountryFacts& facts) {
  std::string text = facts.entity;
  if (facts.dxcc > 0) text += " (DXCC " + std::to_string(facts.dxcc) + ")";
  text += ", " + facts.continent + ", CQ " + std::to_string(facts.cq_zone) + ", ITU " + std::to_string(facts.itu_zone);
  return text;
}

}  // namespace kveldor
