/*
 * Decides which call signs and entries an import takes. MakeJunkRules gathers the BBS names, block
 * patterns and latest date once; SiftJunk then runs FindJunk over the entries with them, closing
 * the gaps in the list and appending a Refusal for each entry dropped. HomeCallOf reduces a
 * written call to its ITU form, but FindJunk does not call it, so an entry whose call still
 * carries an SSID, such as W1AW-5, is refused as no call.
 */
#include "tools/wp/wp_junk.h"

#include "common/text.h"

namespace kveldor::wp {
namespace {

bool IsLetter(char c) { return c >= 'A' && c <= 'Z'; }
bool IsAlnum(char c) { return IsLetter(c) || IsDigit(c); }

// A SSID as the BBS writes it after a '-': 0 to 15.
bool IsSsid(std::string_view text) {
  if (text.empty() || text.size() > 2) return false;
  for (char c : text)
    if (!IsDigit(c)) return false;
  // Two digits pass from 10 to 15. "05" and "16" are no SSID, so HomeCallOf leaves them on the
  // call, which then fails the ITU form.
  return text.size() == 1 || (text[0] == '1' && text[1] <= '5');
}

// value points to the member of WpEntry to measure, so that one loop in FindJunk checks all the
// fields; length counts bytes.
struct Limit {
  const char* field;
  size_t length;
  std::string WpEntry::*value;
};
constexpr Limit kLimits[] = {
    {"home BBS", kHomeBbsLength, &WpEntry::home},
    {"zip", kZipLength, &WpEntry::zip},
    {"name", kNameLength, &WpEntry::name},
    {"location", kLocationLength, &WpEntry::location},
};
// Shorter than the longest ITU form: WA6ABCD, 7 characters, passes IsItuCall but is too long here.
constexpr size_t kCallLength = 6;

}  // namespace

bool IsItuCall(std::string_view call) {
  // Both prefix lengths are tried, as a digit can belong to the prefix: W12ABC fails with the
  // prefix W, since 2ABC is not all letters, and passes with W1, the digit 2 and the suffix ABC.
  for (size_t prefix = 1; prefix <= 2; ++prefix) {
    if (call.size() < prefix + 2 || call.size() > prefix + 5) continue;
    bool letter = false, ok = true;
    for (size_t i = 0; i < prefix; ++i) {
      ok = ok && IsAlnum(call[i]);
      letter = letter || IsLetter(call[i]);
    }
    if (!ok || !letter || !IsDigit(call[prefix])) continue;
    for (size_t i = prefix + 1; i < call.size(); ++i) ok = ok && IsLetter(call[i]);
    if (ok) return true;
  }
  return false;
}

bool HomeCallOf(std::string_view written, std::string& call) {
  const std::string text = UpperCase(TrimBlanks(written));
  call.clear();
  size_t start = 0;
  for (;;) {
    const size_t slash = text.find('/', start);
    std::string part = text.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    const size_t dash = part.rfind('-');
    if (dash != std::string::npos && IsSsid(std::string_view(part).substr(dash + 1))) part.erase(dash);
    // Only a longer part replaces the one found, so of two equally long the first stays.
    if (IsItuCall(part) && part.size() > call.size()) call = part;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return !call.empty();
}

bool IsBlockPattern(std::string_view pattern) {
  if (pattern.empty() || pattern.size() > 20) return false;
  for (char c : pattern)
    if (!IsAlnum(c) && c != '*' && c != '?') return false;
  return true;
}

bool MatchesBlockPattern(std::string_view pattern, std::string_view call) { return MatchesWildcards(call, pattern); }

JunkRules MakeJunkRules(const std::vector<WpEntry>& entries, const std::vector<std::string>& own_names,
                        const std::vector<std::string>& blocked, int64_t now) {
  JunkRules rules;
  for (const std::string& name : own_names)
    if (!name.empty()) rules.bbs_names.insert(UpperCase(TrimBlanks(name)));
  for (const WpEntry& entry : entries)
    if (!entry.home.empty()) rules.bbs_names.insert(entry.home.substr(0, entry.home.find('.')));
  rules.blocked = blocked;
  rules.latest_date = WpDateKey(WpDateOfTime(now + 24 * 60 * 60));
  return rules;
}

// The first rule broken gives the reason, so W1ABCDE is too long before its form is looked at.
// When none is broken, reason and detail are left as they were.
bool FindJunk(const WpEntry& entry, const JunkRules& rules, std::string& reason, std::string& detail) {
  if (entry.call.size() > kCallLength) {
    reason = "too-long";
    detail = "call longer than " + std::to_string(kCallLength) + " characters";
    return true;
  }
  if (!IsItuCall(entry.call)) {
    reason = "not-a-call";
    detail = "\"" + PrintableWord(entry.call) + "\" is no amateur call sign";
    return true;
  }
  for (const Limit& limit : kLimits) {
    if ((entry.*limit.value).size() > limit.length) {
      reason = "too-long";
      detail = std::string(limit.field) + " longer than " + std::to_string(limit.length) + " characters";
      return true;
    }
  }
  if (rules.bbs_names.count(entry.call)) {
    reason = "bbs-name";
    detail = entry.call + " is the name of a BBS, not a user";
    return true;
  }
  for (const std::string& pattern : rules.blocked) {
    if (MatchesBlockPattern(pattern, entry.call)) {
      reason = "blocked";
      detail = "blocked by the pattern " + pattern;
      return true;
    }
  }
  const long key = WpDateKey(entry.date);
  // A latest_date of 0, as in rules not filled in, turns the check off.
  if (key > 0 && rules.latest_date > 0 && key > rules.latest_date) {
    reason = "future-date";
    detail = "dated " + entry.date + ", more than a day ahead";
    return true;
  }
  return false;
}

void SiftJunk(std::vector<WpEntry>& entries, const JunkRules& rules, std::vector<Refusal>& refused) {
  size_t kept = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    Refusal refusal;
    if (FindJunk(entries[i], rules, refusal.reason, refusal.detail)) {
      refusal.number = entries[i].number;
      refusal.call = PrintableWord(entries[i].call, 12);
      refused.push_back(std::move(refusal));
      continue;
    }
    // kept never passes i, so an entry moves only into a place already dealt with; the test avoids
    // moving one onto itself.
    if (kept != i) entries[kept] = std::move(entries[i]);
    ++kept;
  }
  entries.resize(kept);
}

std::string PrintableWord(std::string_view text, size_t max_length) {
  std::string word;
  for (char c : text.substr(0, max_length)) {
    // Where char is signed, bytes from 128 up would be negative and turn into '?' without this.
    const unsigned char u = static_cast<unsigned char>(c);
    word += u <= 32 || u == 127 ? '?' : c;
  }
  return word.empty() ? "-" : word;
}

}  // namespace kveldor::wp
