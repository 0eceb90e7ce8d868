// What no import lets into the white pages: calls that are no amateur call
// signs, names of BBSes taken for users, calls the sysop blocked, dates in
// the future and values longer than a record holds.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tools/wp/wp_entry.h"

namespace kveldor::wp {

// The ITU form of a call sign: a prefix of one or two letters and digits
// with at least one letter, one digit, and a suffix of one to four letters
// (W1AW, WA6ABC, 2E0ABC, 9A1AA).
bool IsItuCall(std::string_view call);

// The station's own call in a call as a BBS writes it: upper case, with an
// SSID (W1AW-5, -0 to -15) dropped, and of a portable form (W1AW/P,
// DL/W1AW, F/DL1ABC/M) the part of ITU form, the longest where several are.
// false when no part is of that form.
bool HomeCallOf(std::string_view written, std::string& call);

// A block pattern: upper-case letters, digits, '*' (any run) and '?' (any
// one character), 1 to 20 of them.
bool IsBlockPattern(std::string_view pattern);
bool MatchesBlockPattern(std::string_view pattern, std::string_view call);

struct JunkRules {
  std::set<std::string> bbs_names;   // this BBS, the server, every home BBS on file and of the import
  std::vector<std::string> blocked;  // the sysop's block patterns
  long latest_date = 0;              // WpDateKey of the last date taken (tomorrow)
};

// The rules for an import at time now (seconds): the BBS names are
// own_names (this BBS, the server, the homes on file) and the first part of
// every entry's home BBS.
JunkRules MakeJunkRules(const std::vector<WpEntry>& entries, const std::vector<std::string>& own_names,
                        const std::vector<std::string>& blocked, int64_t now);

// An entry an import did not take.
struct Refusal {
  long number = 0;     // its line or record number; 0 when not known
  std::string call;    // as read, made safe to print
  std::string reason;  // one word: not-a-call, too-long, bbs-name, blocked, future-date, ...
  std::string detail;  // for the sysop
};

// Why the entry is junk (reason and detail set), or false when it is not.
bool FindJunk(const WpEntry& entry, const JunkRules& rules, std::string& reason, std::string& detail);

// Moves the junk out of entries into refused, keeping the order of the rest.
void SiftJunk(std::vector<WpEntry>& entries, const JunkRules& rules, std::vector<Refusal>& refused);

// Text safe for one line of output or of a log: control characters and
// blanks become '?', cut to at most max_length bytes.
std::string PrintableWord(std::string_view text, size_t max_length = 40);

}  // namespace kveldor::wp
