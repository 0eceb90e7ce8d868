#include "tools/wp/wp_sources.h"

#include <cstdint>
#include <ctime>

#include "common/message_format.h"
#include "common/text.h"
#include "tools/wp/wp_junk.h"

namespace kveldor::wp {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// Walks a line word by word; Rest() gives what follows the words taken.
class Words {
 public:
  explicit Words(std::string_view line) : line_(line) {}
  bool Next(std::string_view& word) {
    while (pos_ < line_.size() && IsSpace(line_[pos_])) ++pos_;
    if (pos_ >= line_.size()) return false;
    size_t start = pos_;
    while (pos_ < line_.size() && !IsSpace(line_[pos_])) ++pos_;
    word = line_.substr(start, pos_ - start);
    return true;
  }
  std::string_view Rest() {
    while (pos_ < line_.size() && IsSpace(line_[pos_])) ++pos_;
    return line_.substr(pos_);
  }

 private:
  std::string_view line_;
  size_t pos_ = 0;
};

bool SameWord(std::string_view word, std::string_view expected) { return UpperCase(word) == UpperCase(expected); }

bool IsHomeCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '.' || c == '#' || c == '-' || c == '_';
}

// An update message ends as a request does for the request-line scanner, or at a Ctrl-Z.
bool IsMessageEnd(const std::string& line) { return IsScannerEndLine(line) || (!line.empty() && line[0] == kCtrlZ); }

// Field of a fixed-size record: its bytes up to the first NUL.
std::string_view Field(std::string_view record, size_t offset, size_t size) {
  std::string_view field = record.substr(offset, size);
  size_t nul = field.find('\0');
  return nul == std::string_view::npos ? field : field.substr(0, nul);
}

// A little-endian signed number of size bytes (4 or 8).
int64_t LittleEndian(std::string_view record, size_t offset, size_t size) {
  uint64_t value = 0;
  for (size_t i = 0; i < size; ++i)
    value |= static_cast<uint64_t>(static_cast<unsigned char>(record[offset + i])) << (8 * i);
  if (size < 8 && (value >> (8 * size - 1)) != 0) value |= ~uint64_t{0} << (8 * size);  // sign
  return static_cast<int64_t>(value);
}

// Where the fields of a record lie. Both builds write the record packed:
// call[7] name[13] free changed seen(16 bits), the active and the temporary
// date (time_t: 4 or 8 bytes), then the active and temporary home BBS[41],
// zip[9] and qth[31].
struct RecordLayout {
  size_t size, date_size, active_date, active_home, active_zip, active_qth;
};
constexpr size_t kCall = 0, kName = 7, kChanged = 21;
constexpr RecordLayout kLayout32{194, 4, 24, 32, 114, 132};
constexpr RecordLayout kLayout64{202, 8, 24, 40, 122, 140};

const RecordLayout& LayoutOf(WpSysLayout layout) { return layout == WpSysLayout::k32Bit ? kLayout32 : kLayout64; }

// How well a record reads as one FBB writes: +1 for a call that ends within
// its field, a change flag FBB sets and a date that is unset or after 1970;
// 0 for a free record; -1 for anything else.
int RecordScore(std::string_view record, const RecordLayout& layout) {
  const std::string_view call = Field(record, kCall, 7);
  if (call.empty()) return 0;
  if (call.size() == 7 || !IsWpCall(UpperCase(TrimBlanks(call)))) return -1;
  const char changed = record[kChanged];
  if (changed != 0 && changed != 'U' && changed != 'G' && changed != 'I') return -1;
  return LittleEndian(record, layout.active_date, layout.date_size) >= 0 ? 1 : -1;
}

// Records that read right less those that do not. Read in the wrong layout,
// every record but the first starts inside another one, mostly in its text
// or in NULs: few of them hold a call.
long LayoutScore(std::string_view bytes, const RecordLayout& layout) {
  long score = 0;
  for (size_t n = 0; n < bytes.size() / layout.size; ++n)
    score += RecordScore(bytes.substr(n * layout.size, layout.size), layout);
  return score;
}

}  // namespace

bool CleanHomeBbs(std::string_view value, std::string& home, std::string& reason) {
  std::string text = UpperCase(TrimBlanks(value));
  home.clear();
  if (text == "?") return true;
  if (text.empty()) {
    reason = "no home BBS";
    return false;
  }
  if (text.size() > kHomeBbsLength) {
    reason = "home BBS longer than 40 characters";
    return false;
  }
  for (char c : text) {
    if (!IsHomeCharacter(c)) {
      reason = "bad character in home BBS \"" + text + "\"";
      return false;
    }
  }
  if (!IsWpCall(text.substr(0, text.find('.')))) {
    reason = "home BBS \"" + text + "\" does not begin with a call";
    return false;
  }
  home = text;
  return true;
}

bool ParseWpUpdateLine(std::string_view line, WpEntry& entry, std::string& reason) {
  entry = WpEntry{};
  const std::string text = TrimTrailingControls(line);
  Words words(text);
  std::string_view on, date, call_type, at, home, zip_word, zip, name;
  if (!words.Next(on) || !SameWord(on, "On")) {
    reason = "not an update line (On YYMMDD CALL/T @ HOMEBBS zip ZIP NAME QTH)";
    return false;
  }
  if (!words.Next(date) || WpDateKey(date) < 0) {
    reason = "bad date";
    return false;
  }
  entry.date = std::string(date);
  if (!words.Next(call_type)) {
    reason = "no call";
    return false;
  }
  // The type follows the last '/'; before it the call may be written with
  // an SSID or in a portable form.
  const size_t slash = call_type.rfind('/');
  std::string call;
  if (!HomeCallOf(call_type.substr(0, slash), call)) call = UpperCase(call_type.substr(0, slash));
  if (!IsWpCall(call)) {
    reason = "bad call \"" + std::string(call_type.substr(0, slash)) + "\"";
    return false;
  }
  entry.call = call;
  const std::string type = slash == std::string_view::npos ? "" : UpperCase(call_type.substr(slash + 1));
  if (type != "U" && type != "G" && type != "I") {
    reason = "no update type /U, /G or /I after the call";
    return false;
  }
  entry.type = type[0];
  if (!words.Next(at) || at != "@") {
    reason = "no \"@\" after the call";
    return false;
  }
  if (!words.Next(home) || !CleanHomeBbs(home, entry.home, reason)) {
    if (home.empty()) reason = "no home BBS";
    return false;
  }
  if (!words.Next(zip_word) || !SameWord(zip_word, "zip")) {
    reason = "no \"zip\" after the home BBS";
    return false;
  }
  if (!words.Next(zip) || !words.Next(name)) {
    reason = "zip, name or location missing";
    return false;
  }
  const std::string_view location = words.Rest();
  if (location.empty()) {
    reason = "zip, name or location missing";
    return false;
  }
  // Values are taken whole: one longer than a record holds is refused when
  // the entries are sifted, not cut into something else.
  entry.zip = CleanWpValue(zip, kLongestReadValue, true);
  entry.name = CleanWpValue(name, kLongestReadValue, true);
  entry.location = CleanWpValue(location, kLongestReadValue, false);
  return true;
}

void ScanWpUpdateMessages(std::string_view text, UpdateScan& scan) {
  const std::vector<std::string> lines = SplitTextLines(text);
  size_t i = 0;
  while (i < lines.size()) {
    if (!IsBbsMessageHead(lines[i])) {
      ++i;
      continue;
    }
    const bool wp_update = i + 1 < lines.size() && SameWord(TrimLeadingBlanks(lines[i + 1]).substr(0, 9), "WP Update");
    i += 2;
    if (wp_update) ++scan.messages;
    for (; i < lines.size() && !IsMessageEnd(lines[i]); ++i) {
      if (!wp_update) continue;
      const std::string& line = lines[i];
      if (TrimBlanks(TrimTrailingControls(line)).empty() || StartsWith(line, "R:")) continue;
      WpEntry entry;
      std::string reason;
      if (ParseWpUpdateLine(line, entry, reason)) {
        entry.number = static_cast<long>(i + 1);
        scan.updates.push_back(std::move(entry));
        ++scan.update_lines;
      } else {
        scan.bad.push_back({static_cast<long>(i + 1), reason});
      }
    }
    ++i;  // the end line
  }
}

size_t WpSysRecordSize(WpSysLayout layout) { return layout == WpSysLayout::kUnknown ? 0 : LayoutOf(layout).size; }

WpSysLayout DetectWpSysLayout(std::string_view bytes) {
  if (bytes.empty()) return WpSysLayout::kUnknown;
  const bool fits32 = bytes.size() % kLayout32.size == 0, fits64 = bytes.size() % kLayout64.size == 0;
  if (fits32 != fits64) return fits32 ? WpSysLayout::k32Bit : WpSysLayout::k64Bit;
  const long score32 = LayoutScore(bytes, kLayout32), score64 = LayoutScore(bytes, kLayout64);
  if (score32 == score64) return WpSysLayout::kUnknown;
  return score32 > score64 ? WpSysLayout::k32Bit : WpSysLayout::k64Bit;
}

void ReadFbbWpSys(std::string_view bytes, WpSysScan& scan, WpSysLayout wanted) {
  scan.layout = wanted == WpSysLayout::kUnknown ? DetectWpSysLayout(bytes) : wanted;
  if (scan.layout == WpSysLayout::kUnknown) return;
  const RecordLayout& layout = LayoutOf(scan.layout);
  const size_t whole = bytes.size() / layout.size;
  scan.records = static_cast<long>(whole);
  for (size_t n = 0; n < whole; ++n) {
    const std::string_view record = bytes.substr(n * layout.size, layout.size);
    const long number = static_cast<long>(n + 1);
    const std::string_view raw_call = Field(record, kCall, 7);
    if (raw_call.empty()) {
      ++scan.free_records;
      continue;
    }
    WpEntry entry;
    entry.number = number;
    if (!HomeCallOf(raw_call, entry.call)) entry.call = UpperCase(TrimBlanks(raw_call));
    if (!IsWpCall(entry.call)) {
      scan.bad.push_back({number, "bad call \"" + CleanWpValue(raw_call, 7, false) + "\""});
      continue;
    }
    const char changed = record[kChanged];
    entry.type = (changed == 'U' || changed == 'G' || changed == 'I') ? changed : 0;
    entry.date = WpDateOfTime(LittleEndian(record, layout.active_date, layout.date_size));
    // An empty home is simply not known; anything else must be a home FBB could route by.
    const std::string home = CleanWpValue(Field(record, layout.active_home, 41), kHomeBbsLength + 1, true);
    std::string reason;
    if (!home.empty() && !CleanHomeBbs(home, entry.home, reason)) {
      scan.bad.push_back({number, entry.call + ": " + reason});
      continue;
    }
    // A field without its NUL is one character longer than FBB's limit and
    // is refused when the entries are sifted.
    entry.zip = CleanWpValue(Field(record, layout.active_zip, 9), kZipLength + 1, true);
    entry.name = CleanWpValue(Field(record, kName, 13), kNameLength + 1, true);
    entry.location = CleanWpValue(Field(record, layout.active_qth, 31), kLocationLength + 1, false);
    scan.entries.push_back(std::move(entry));
  }
  if (bytes.size() % layout.size != 0)
    scan.bad.push_back({static_cast<long>(whole + 1), "incomplete record at the end of the file (" +
                                                          std::to_string(bytes.size() % layout.size) + " bytes)"});
}

}  // namespace kveldor::wp
