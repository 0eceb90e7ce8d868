/*
 * Turns LinBPQ's white pages, a libconfig text, into WpEntry values. ReadBpqWhitePages() first
 * refuses texts it cannot use as a whole, then picks one of two layouts: a WP group of joined
 * strings, or R groups with one key per value. FromJoined() or FromGroup() fills a BpqRecord, and
 * Take() checks and cleans it. A fault of the whole text goes to scan.error and leaves no entries,
 * while a fault in one record goes to scan.bad and the reading goes on.
 */
#include "tools/wp/bpq_white_pages.h"

#include <cstdint>
#include <libconfig.h++>

#include "common/message_format.h"
#include "common/text.h"
#include "tools/wp/wp_sources.h"

namespace kveldor::wp {
namespace {

using libconfig::Setting;

// One record's values as LinBPQ holds them, before they are checked.
struct BpqRecord {
  // Home, zip and qth come in pairs, the active value and a new one; Current() chooses between
  // them.
  std::string call, name, home, new_home, zip, new_zip, qth, new_qth;
  char type = 0;
  int64_t modified = 0;
};

// Takes blanks around the number and a leading minus, but no plus. At most 18 digits are allowed,
// so n cannot overflow an int64_t. An empty field or a lone "-" is no number, and value is left
// untouched on failure.
bool IsNumber(std::string_view field, int64_t& value) {
  const std::string text = TrimBlanks(field);
  size_t i = text.size() > 1 && text[0] == '-' ? 1 : 0;
  if (i == text.size() || text.size() - i > 18) return false;
  int64_t n = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    n = n * 10 + (text[i] - '0');
  }
  value = text[0] == '-' ? -n : n;
  return true;
}

// U, G or I from a character code; 0 for any other.
char TypeOfCode(int64_t code) { return code == 'U' || code == 'G' || code == 'I' ? static_cast<char>(code) : 0; }

// The active value, or the new one while there is no active one.
std::string Current(const std::string& active, const std::string& fresh) {
  // An active value of blanks counts as none: with home "  " and new home "Q2BBS" the result is
  // "Q2BBS".
  return TrimBlanks(active).empty() ? fresh : active;
}

// Each call adds to exactly one of scan.empty, scan.bad and scan.entries, so that these add up to
// scan.records. The call is checked first because the later message about the home BBS names the
// record by it.
void Take(long number, const BpqRecord& record, BpqWpScan& scan) {
  WpEntry entry;
  entry.call = UpperCase(TrimBlanks(record.call));
  if (entry.call.empty()) {
    ++scan.empty;
    return;
  }
  if (!IsWpCall(entry.call)) {
    scan.bad.push_back({number, "bad call \"" + CleanWpValue(record.call, 7, false) + "\""});
    return;
  }
  std::string home = TrimBlanks(Current(record.home, record.new_home));
  while (!home.empty() && home.back() == '.') home.pop_back();  // "Q1BBS.": LinBPQ's call, no route
  home = CleanWpValue(home, kHomeBbsLength, true);
  std::string reason;
  // A record with no home BBS is kept with an empty one, but a home that cannot be used drops the
  // whole record.
  if (!home.empty() && !CleanHomeBbs(home, entry.home, reason)) {
    scan.bad.push_back({number, entry.call + ": " + reason});
    return;
  }
  entry.type = record.type;
  entry.date = WpDateOfTime(record.modified);
  entry.name = CleanWpValue(record.name, kNameLength, true);
  entry.zip = CleanWpValue(Current(record.zip, record.new_zip), kZipLength, true);
  entry.location = CleanWpValue(Current(record.qth, record.new_qth), kLocationLength, false);
  entry.number = number;
  scan.entries.push_back(std::move(entry));
}

// A string key of a WP.cfg record; a missing one is empty. false (with
// reason) when the key holds something else.
bool StringKey(const Setting& group, const char* key, std::string& value, std::string& reason) {
  value.clear();
  if (!group.exists(key)) return true;
  const Setting& setting = group[key];
  // The type is checked first because libconfig throws on a cast to the wrong type, and no caller
  // here catches that.
  if (setting.getType() != Setting::TypeString) {
    reason = std::string("key ") + key + " is not a string";
    return false;
  }
  value = static_cast<const char*>(setting);
  return true;
}

// A whole-number key; a missing one is 0.
bool NumberKey(const Setting& group, const char* key, int64_t& value, std::string& reason) {
  value = 0;
  if (!group.exists(key)) return true;
  const Setting& setting = group[key];
  // libconfig keeps small and 64-bit integers as separate types, so both are accepted. A number
  // written as a string or with a fraction is refused.
  if (setting.getType() == Setting::TypeInt) {
    value = static_cast<int>(setting);
    return true;
  }
  if (setting.getType() == Setting::TypeInt64) {
    value = static_cast<long long>(setting);
    return true;
  }
  reason = std::string("key ") + key + " is not a whole number";
  return false;
}

// One R group of WP.cfg.
bool FromGroup(const Setting& group, BpqRecord& record, std::string& reason) {
  // Looking up keys by name is valid only in a group.
  if (!group.isGroup()) {
    reason = "not a group of keys";
    return false;
  }
  int64_t type = 0;
  // The || chain stops at the first bad key, so reason names that one. The record is then only
  // partly filled and must not be used.
  if (!StringKey(group, "c", record.call, reason) || !StringKey(group, "n", record.name, reason) ||
      !StringKey(group, "h", record.home, reason) || !StringKey(group, "sh", record.new_home, reason) ||
      !StringKey(group, "z", record.zip, reason) || !StringKey(group, "sz", record.new_zip, reason) ||
      !StringKey(group, "q", record.qth, reason) || !StringKey(group, "sq", record.new_qth, reason) ||
      !NumberKey(group, "T", type, reason) || !NumberKey(group, "m", record.modified, reason))
    return false;
  record.type = TypeOfCode(type);
  return true;
}

// One string of the older WP group of linmail.cfg.
bool FromJoined(std::string_view text, BpqRecord& record, std::string& reason) {
  constexpr size_t kFields = 13;
  std::vector<std::string_view> fields;
  // Splits at each "|" and keeps empty fields, since a value is known by its position alone:
  // "a||b" gives three fields. An empty text gives one.
  for (size_t start = 0;;) {
    const size_t bar = text.find('|', start);
    fields.push_back(text.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  if (fields.size() == kFields + 1 && fields.back().empty()) fields.pop_back();  // a closing "|"
  if (fields.size() != kFields) {
    reason = std::to_string(fields.size()) + " fields, not " + std::to_string(kFields);
    return false;
  }
  int64_t type = 0;
  const std::string type_text = UpperCase(TrimBlanks(fields[2]));
  // The type may be a letter or its code: "U" and "85" both give 'U'. A single digit is read as a
  // number, so "5" becomes code 5, which TypeOfCode() turns into 0. An empty field leaves 0 as
  // well.
  if (type_text.size() == 1 && !IsNumber(type_text, type))
    type = static_cast<unsigned char>(type_text[0]);  // the letter itself
  else if (!type_text.empty() && !IsNumber(type_text, type)) {
    reason = "type \"" + CleanWpValue(type_text, 8, true) + "\" is no character code";
    return false;
  }
  // An empty time is allowed and leaves modified at 0; anything else must be a number.
  if (!TrimBlanks(fields[11]).empty() && !IsNumber(fields[11], record.modified)) {
    reason = "time of the last change is not a whole number";
    return false;
  }
  // The fields are views into the caller's text; assigning them to strings makes copies that
  // outlive it.
  record.call = fields[0];
  record.name = fields[1];
  record.type = TypeOfCode(type);
  record.home = fields[5];
  record.new_home = fields[6];
  record.zip = fields[7];
  record.new_zip = fields[8];
  record.qth = fields[9];
  record.new_qth = fields[10];
  return true;
}

// Looks at the start of each line after its blanks, where libconfig would take the directive and
// read another file. It must run before the parse.
bool HoldsInclude(std::string_view text) {
  for (const std::string& line : SplitTextLines(text))
    if (StartsWith(TrimLeadingBlanks(line), "@include")) return true;
  return false;
}

// A name LinBPQ gives a record of WP.cfg: "R" and a number.
bool IsRecordName(const char* name) {
  // "R0" and "R12" pass, "R", "R1a" and "r1" do not. The null test is for settings that have no
  // name.
  if (!name || name[0] != 'R' || name[1] == '\0') return false;
  for (const char* c = name + 1; *c; ++c)
    if (*c < '0' || *c > '9') return false;
  return true;
}

}  // namespace

void ReadBpqWhitePages(std::string_view text, BpqWpScan& scan) {
  // Clears what an earlier reading left, so one scan can be used again.
  scan = BpqWpScan{};
  // libconfig takes the text as a C string and would stop at the NUL, losing the records after it
  // without a word.
  if (text.find('\0') != std::string_view::npos) {
    scan.error = "holds a NUL byte: it is no libconfig text";
    return;
  }
  if (HoldsInclude(text)) {
    scan.error = "holds an @include directive, which LinBPQ does not write";
    return;
  }
  libconfig::Config config;
  try {
    config.readString(std::string(text));
  } catch (const libconfig::ParseException& e) {
    scan.error = "line " + std::to_string(e.getLine()) + ": " + e.getError() + " (no libconfig text)";
    return;
  }
  const Setting& root = config.getRoot();
  if (root.exists("WP") && root["WP"].isGroup()) {
    // The older layout: linmail.cfg, whose other groups are LinBPQ's settings.
    scan.linmail_group = true;
    const Setting& group = root["WP"];
    for (int i = 0; i < group.getLength(); ++i) {
      ++scan.records;
      BpqRecord record;
      std::string reason;
      if (group[i].getType() != Setting::TypeString) reason = "not a string";
      else FromJoined(static_cast<const char*>(group[i]), record, reason);
      if (!reason.empty()) scan.bad.push_back({i + 1L, reason});
      else Take(i + 1L, record, scan);
    }
    return;
  }
  bool any_record = false;
  // Asks for at least one record name, so that some other libconfig file is refused as a whole
  // rather than reported setting by setting. R0 alone is enough and gives no entries.
  for (int i = 0; i < root.getLength(); ++i) any_record = any_record || IsRecordName(root[i].getName());
  if (!any_record) {
    scan.error = "holds neither white-pages records (R0, R1, ...) nor a WP group";
    return;
  }
  for (int i = 0; i < root.getLength(); ++i) {
    const Setting& setting = root[i];
    ++scan.records;
    const std::string name = setting.getName() ? setting.getName() : "";
    // R0 is counted in both records and empty, which keeps the totals in step.
    if (name == "R0") {  // the control record
      ++scan.empty;
      continue;
    }
    BpqRecord record;
    std::string reason;
    if (!IsRecordName(name.c_str())) reason = "\"" + CleanWpValue(name, 20, true) + "\" is no record";
    else FromGroup(setting, record, reason);
    if (!reason.empty()) scan.bad.push_back({i, reason});
    else Take(i, record, scan);
  }
}

std::string BpqWhitePagesFile(const std::string& dir) {
  std::string path = dir.empty() || dir.back() == '/' ? dir + "WP.SYS" : dir + "/WP.SYS";
  return path.substr(0, path.find('.')) + ".cfg";
}

}  // namespace kveldor::wp
