/*
 * Splits a file's text into records and other lines, merges updates into the records, drops the
 * oldest when the text is too long, and builds the text again. Each record holds its parsed fields
 * and its line as read: while that line is non-empty it is what gets written and measured, and a
 * merge that changes a field empties it so that the fields take over. Lengths must be counted by
 * the same rule as the text is built, or a fitted file could still be too long.
 */
#include "tools/wp/wp_file.h"

#include <algorithm>

#include "common/text.h"
#include "whitepages/wp_record.h"

namespace kveldor::wp {
namespace {

// Value of the first "T~" up to the next space, taken the way the server
// takes its own tags.
char TypeTag(const std::string& record) {
  // The letter must stand alone: "T~U " gives U, while "T~UX " or a "T~" with nothing after it
  // gives 0, not known.
  size_t at = record.find("T~");
  if (at == std::string::npos || at + 2 >= record.size()) return 0;
  char c = record[at + 2];
  return (c == 'U' || c == 'G' || c == 'I') && (at + 3 >= record.size() || record[at + 3] == ' ') ? c : 0;
}

// Compares what a record line can show; the number is left out because it only tells where the
// data came from.
bool SameEntry(const WpEntry& a, const WpEntry& b) {
  return a.call == b.call && a.date == b.date && a.type == b.type && a.home == b.home && a.zip == b.zip &&
         a.name == b.name && a.location == b.location && a.expires == b.expires;
}

size_t TextLength(const WpFileContent& content) {
  size_t length = 0;
  // A line as read has lost its line end, so 2 is added for the CR LF; FormatWpRecord's result
  // already includes it.
  for (const auto& [call, record] : content.records)
    length += record.original.empty() ? FormatWpRecord(record.entry).size() : record.original.size() + 2;
  for (const std::string& line : content.other_lines) length += line.size() + 2;
  return length;
}

}  // namespace

void ParseWpFile(std::string_view text, const std::function<bool(const std::string&)>& belongs,
                 WpFileContent& content) {
  content = WpFileContent{};
  // The server cuts a record at its line feed; a carriage return before it
  // belongs to the line end.
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    start = end + 1;
  }
  for (const std::string& line : lines) {
    if (StartsWith(line, "C~")) {
      WpRecord fields;
      TakeRecordApart(line + " ", fields);
      const std::string call = TrimTrailingControls(fields.Call);
      if (IsWpCall(call) && belongs(call)) {
        // The continue keeps a later record out of other_lines too; otherwise it would be written
        // back after the records.
        if (content.records.count(call)) {
          ++content.duplicates;
          continue;
        }
        WpFileRecord& record = content.records[call];
        record.entry.call = call;
        record.entry.home = TrimTrailingControls(fields.HomeBbs);
        record.entry.date = fields.LastOn;
        record.entry.type = TypeTag(line + " ");
        record.entry.expires = fields.Expires;
        record.entry.name = fields.Name;
        record.entry.zip = fields.Zip;
        record.entry.location = fields.Location;
        record.original = line;
        continue;
      }
    }
    if (!TrimBlanks(TrimTrailingControls(line)).empty()) content.other_lines.push_back(line);
  }
}

std::string FormatWpRecord(const WpEntry& e) {
  std::string line = "C~" + e.call + " ";
  auto add = [&line](const char* tag, const std::string& value) {
    if (!value.empty()) line += tag + value + " ";
  };
  add("Q~", e.home);
  add("O~", e.date);
  if (e.type) line += std::string("T~") + e.type + " ";
  add("E~", e.expires);
  add("N~", e.name);
  add("Z~", e.zip);
  line += "L~" + e.location + "\r\n";
  return line;
}

std::string FormatWpFile(const WpFileContent& content) {
  std::string text;
  for (const auto& [call, record] : content.records)
    text += record.original.empty() ? FormatWpRecord(record.entry) : record.original + "\r\n";
  for (const std::string& line : content.other_lines) text += line + "\r\n";
  return text;
}

MergeOutcome MergeWpEntry(WpFileContent& content, const WpEntry& update) {
  if (!HasWpData(update)) return MergeOutcome::kNoData;
  auto it = content.records.find(update.call);
  if (it == content.records.end()) {
    WpFileRecord& record = content.records[update.call];
    record.entry = update;
    // The update's own expiry is discarded, since only a record read from a file may carry one.
    record.entry.expires.clear();
    return MergeOutcome::kAdded;
  }
  const WpEntry& old = it->second.entry;
  const long old_key = WpDateKey(old.date), new_key = WpDateKey(update.date);
  // Dates compare as keys, so 991231 (19991231) is older than 261210 (20261210), and a missing
  // date (-1) loses to any valid one. The >= lets the later of two equal updates win.
  const bool update_wins = new_key > old_key || (new_key == old_key && WpTypeRank(update.type) >= WpTypeRank(old.type));

  WpEntry merged = old;
  auto take = [update_wins](std::string& field, const std::string& offered) {
    if (offered.empty()) return;
    if (update_wins || field.empty()) field = offered;
  };
  take(merged.home, update.home);
  take(merged.zip, update.zip);
  take(merged.name, update.name);
  take(merged.location, update.location);
  if (update_wins) {
    // An undated update can win only over a record whose date is also missing or unreadable; that
    // text then stays.
    if (!update.date.empty()) merged.date = update.date;
    if (update.type) merged.type = update.type;
  }
  if (SameEntry(merged, old)) return MergeOutcome::kUnchanged;
  it->second.entry = merged;
  // Without this the old line would still be written and the merge lost.
  it->second.original.clear();
  return MergeOutcome::kChanged;
}

long FitWpFile(WpFileContent& content, size_t limit) {
  size_t length = TextLength(content);
  if (length <= limit) return 0;
  size_t others = 0;
  for (const std::string& line : content.other_lines) others += line.size() + 2;
  // Past this check, removing records is certain to reach the limit, at worst by removing them
  // all.
  if (others > limit) return -1;

  struct Candidate {
    long key;
    std::string call;
    size_t size;
  };
  std::vector<Candidate> order;
  for (const auto& [call, record] : content.records)
    order.push_back({WpDateKey(record.entry.date), call,
                     record.original.empty() ? FormatWpRecord(record.entry).size() : record.original.size() + 2});
  std::sort(order.begin(), order.end(),
            [](const Candidate& a, const Candidate& b) { return a.key != b.key ? a.key < b.key : a.call < b.call; });
  long removed = 0;
  for (const Candidate& c : order) {
    if (length <= limit) break;
    content.records.erase(c.call);
    length -= c.size;
    ++removed;
  }
  return removed;
}

}  // namespace kveldor::wp
