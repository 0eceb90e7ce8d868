// The contents of one .WP file as the tool keeps it: the records it can take
// apart, keyed by call, and the lines it cannot, kept as they are.
//
// A record line, as the server reads it:
//   C~CALL Q~HOMEBBS O~YYMMDD T~U N~NAME Z~ZIP L~LOCATION
// Fields not known are left out, except L~, which always ends the line so that
// no other value takes up the line end. T~ (the type of the data: U, G or I) is
// the tool's own; the server passes over tags it does not know.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tools/wp/wp_entry.h"
#include "whitepages/wp_file_limit.h"

namespace kveldor::wp {

struct WpFileRecord {
  WpEntry entry;
  std::string original;  // the line as read (no line end); empty once changed
};

struct WpFileContent {
  // Sorted by call: a call that is the beginning of another (W9AB, W9ABB) then
  // comes first, so the server's search for "C~W9AB" finds its own record.
  std::map<std::string, WpFileRecord> records;
  std::vector<std::string> other_lines;  // written after the records
  long duplicates = 0;                   // later records of a call already read, dropped
};

// Takes a file's text apart. A line that begins with "C~" and a call for which
// belongs() is true is a record; the first record of a call counts. Other
// non-empty lines are kept as they are.
void ParseWpFile(std::string_view text, const std::function<bool(const std::string&)>& belongs, WpFileContent& content);

// The record line of an entry, ended by CR LF.
std::string FormatWpRecord(const WpEntry& entry);

// The file's text: the records in call order, then the other lines, each
// ended by CR LF. Unchanged records keep their line as read.
std::string FormatWpFile(const WpFileContent& content);

enum class MergeOutcome { kAdded, kChanged, kUnchanged, kNoData };

// Merges an update into the records. The newer date wins; for the same date,
// user-entered data (/U) beats guessed data (/G, /I), which beats data of no
// known type; for the same date and type the update wins. The winner's known
// fields are kept, and fields it does not know are taken from the other side:
// a field not known never replaces one that is. An update with no data besides
// call and date changes nothing and adds no record.
MergeOutcome MergeWpEntry(WpFileContent& content, const WpEntry& update);

// Removes the records updated longest ago (no date or an unreadable one
// first; then by date; ties by call) until the file's text fits in limit
// bytes. Returns how many left, or -1 when even the other lines alone do not
// fit (nothing is removed then).
long FitWpFile(WpFileContent& content, size_t limit = kWpFileLimit);

}  // namespace kveldor::wp
