/*
 * Turns the "^"-joined strings of a libconfig text into white-pages entries. ReadBpqWpDatabase
 * first refuses text the parser should not be given, then parses it and hands each string to
 * ReadRecord. That splits the string, finds out which of two field orders it follows, and adds
 * either an entry or a bad record with its reason to the scan. A bad record does not stop the ones
 * after it, while a fault of the whole text sets the scan's error.
 */
#include "tools/wp/bpq_wp_database.h"

#include <cstdint>
#include <libconfig.h++>

#include "common/message_format.h"
#include "common/text.h"
#include "tools/wp/wp_sources.h"

namespace kveldor::wp {
namespace {

// ReadRecord checks this count before a FieldOrder is used, as the orders index up to field 12
// without a check of their own.
constexpr size_t kFields = 13;

// Where each field stands in one of the two orders.
struct FieldOrder {
  // Positions count from 0. For home, zip and location they are those of the active value; the new
  // value stands right after it and is not read.
  size_t home, zip, location, type, changed, modified;
  size_t numbers[5];  // the fields that must be numbers
};
constexpr FieldOrder kStringsFirst{2, 4, 6, 8, 9, 11, {8, 9, 10, 11, 12}};
constexpr FieldOrder kMemoryOrder{7, 9, 11, 2, 3, 5, {2, 3, 4, 5, 6}};

// Empty fields are kept so that the later ones stay in their places: "A^^B" gives three fields.
std::vector<std::string> SplitFields(std::string_view record) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t caret = record.find('^', start);
    fields.emplace_back(record.substr(start, caret == std::string_view::npos ? std::string_view::npos : caret - start));
    if (caret == std::string_view::npos) break;
    start = caret + 1;
  }
  if (fields.size() == kFields + 1 && fields.back().empty()) fields.pop_back();  // a closing "^"
  return fields;
}

// Takes one to 18 digits after an optional minus sign, with blanks around them ignored, so the sum
// cannot overflow 64 bits. An empty field or a lone "-" is no number, and value is left as it was.
bool IsNumber(const std::string& field, int64_t& value) {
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

bool InOrder(const std::vector<std::string>& fields, const FieldOrder& order) {
  int64_t ignored = 0;
  for (size_t at : order.numbers)
    if (!IsNumber(fields[at], ignored)) return false;
  return true;
}

// U, G or I from a flag written as the letter or as its character code.
char TypeOf(const std::string& field) {
  int64_t code = 0;
  const std::string text = UpperCase(TrimBlanks(field));
  // A single character is taken as the letter itself, anything longer as a code: "u" and "85" both
  // give U, while "8" gives no type.
  const char c = text.size() == 1 ? text[0] : IsNumber(text, code) && code > 0 && code < 128 ? static_cast<char>(code) : 0;
  return c == 'U' || c == 'G' || c == 'I' ? c : 0;
}

void ReadRecord(long number, std::string_view record, BpqWpScan& scan) {
  const std::vector<std::string> fields = SplitFields(record);
  if (fields.size() != kFields) {
    scan.bad.push_back({number, std::to_string(fields.size()) + " fields, not " + std::to_string(kFields)});
    return;
  }
  const bool strings_first = InOrder(fields, kStringsFirst), memory_order = InOrder(fields, kMemoryOrder);
  // True when the record fits neither order, and also when it fits both because fields 2 to 6 and
  // 8 to 12 are all numbers. Either way the order cannot be told, and a guess could take a number
  // for a home BBS.
  if (strings_first == memory_order) {
    scan.bad.push_back({number, "fields in no known order"});
    return;
  }
  const FieldOrder& order = strings_first ? kStringsFirst : kMemoryOrder;
  WpEntry entry;
  entry.call = UpperCase(TrimBlanks(fields[0]));
  if (!IsWpCall(entry.call)) {
    scan.bad.push_back({number, "bad call \"" + CleanWpValue(fields[0], 7, false) + "\""});
    return;
  }
  const std::string home = CleanWpValue(fields[order.home], kHomeBbsLength, true);
  std::string reason;
  if (!home.empty() && !CleanHomeBbs(home, entry.home, reason)) {
    scan.bad.push_back({number, entry.call + ": " + reason});
    return;
  }
  entry.type = TypeOf(fields[order.type]);
  // Either of the two flags may hold the type; the second is looked at when the first gives none.
  if (entry.type == 0) entry.type = TypeOf(fields[order.changed]);
  int64_t modified = 0;
  // The result needs no check: in both orders this field is among the numbers InOrder has already
  // tested.
  IsNumber(fields[order.modified], modified);
  entry.date = WpDateOfTime(modified);
  entry.name = CleanWpValue(fields[1], kNameLength, true);
  entry.zip = CleanWpValue(fields[order.zip], kZipLength, true);
  entry.location = CleanWpValue(fields[order.location], kLocationLength, false);
  entry.number = number;
  scan.entries.push_back(std::move(entry));
}

bool HoldsInclude(std::string_view text) {
  for (const std::string& line : SplitTextLines(text))
    if (StartsWith(TrimLeadingBlanks(line), "@include")) return true;
  return false;
}

}  // namespace

void ReadBpqWpDatabase(std::string_view text, BpqWpScan& scan) {
  scan = BpqWpScan{};
  if (text.find('\0') != std::string_view::npos) {
    scan.error = "holds a NUL byte: it is no libconfig text";
    return;
  }
  // Must come before readString, because the parser opens included files while it parses.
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
  const libconfig::Setting& root = config.getRoot();
  const bool grouped = root.exists("WP") && root["WP"].isGroup();
  const libconfig::Setting& records = grouped ? root["WP"] : root;
  const int count = records.getLength();
  for (int i = 0; i < count; ++i) {
    const libconfig::Setting& record = records[i];
    if (record.getType() != libconfig::Setting::TypeString) {
      // Inside the WP group a setting of another kind is a bad record. At the top of a file
      // without that group it is passed over in silence.
      if (grouped) scan.bad.push_back({i + 1L, std::string("\"") + (record.getName() ? record.getName() : "") +
                                                    "\" is not a string"});
      continue;
    }
    ++scan.records;
    const char* value = record;
    // The number is the place among all settings, while scan.records counts strings, so the two
    // differ once something else stands between.
    ReadRecord(i + 1L, value, scan);
  }
  // An empty WP group is no error; a file without the group must have at least one string at its
  // top.
  if (!grouped && scan.records == 0) scan.error = "has no WP group";
}

}  // namespace kveldor::wp
