#include "tools/callbook/uls_dump.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>

#include "common/text.h"
#include "tools/callbook/callbook_csv.h"
#include "tools/common/text_cut.h"

namespace kveldor::callbook_tool {

namespace {

namespace fs = std::filesystem;

// Field positions, counted from 0 (the dump's own numbering less one).
namespace hd {
constexpr size_t kType = 0, kId = 1, kCall = 4, kStatus = 5, kGrant = 7, kExpiry = 8, kFields = 9;
}
namespace en {
constexpr size_t kType = 0, kId = 1, kEntityType = 5, kEntityName = 7, kFirst = 8, kMiddle = 9, kLast = 10,
                 kSuffix = 11, kStreet = 15, kCity = 16, kState = 17, kZip = 18, kPoBox = 19, kFields = 19;
}
namespace am {
constexpr size_t kType = 0, kId = 1, kClass = 5, kPreviousCall = 15, kFields = 16;
}

// Lengths the callbook record holds.
constexpr size_t kLastNameLength = 20, kFirstNameLength = 11, kStreetLength = 35, kCityLength = 20,
                 kStateLength = 2, kZipLength = 5;
constexpr int kFirstExpiryYear = 1993, kLastExpiryYear = 2092;

// The fields of one row; those past the ones kept are only counted.
struct Fields {
  static constexpr size_t kKept = 32;
  std::array<std::string_view, kKept> field;
  size_t count = 0;
  std::string_view operator[](size_t i) const { return i < count && i < kKept ? field[i] : std::string_view(); }
};

void Split(std::string_view line, Fields& fields) {
  fields.count = 0;
  size_t start = 0;
  while (true) {
    size_t bar = line.find('|', start);
    std::string_view field = line.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
    if (fields.count < Fields::kKept) fields.field[fields.count] = field;
    ++fields.count;
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
}

// A field as text: control bytes made blanks, blanks at the ends removed.
std::string Clean(std::string_view field) {
  std::string text(field);
  for (char& c : text) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127) c = ' ';
  }
  return TrimBlanks(text);
}

// Text cut to at most length bytes (never inside a UTF-8 character), without
// a blank left at its end.
std::string Cut(std::string text, size_t length) {
  return text.size() <= length ? text : TrimTrailingBlanks(tools::CutToBytes(text, length));
}

// A line holding nothing but blanks is no row.
bool IsBlankLine(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

// Text cut to at most length characters at a blank between words where
// there is one.
std::string CutAtWord(const std::string& text, size_t length) {
  if (text.size() <= length) return text;
  size_t blank = text.rfind(' ', length);
  return blank == std::string::npos || blank == 0 ? Cut(text, length) : TrimTrailingBlanks(text.substr(0, blank));
}

bool ParseId(std::string_view text, uint64_t& id) {
  if (text.empty() || text.size() > 18) return false;
  id = 0;
  for (char c : text) {
    if (!IsDigit(c)) return false;
    id = id * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

// Checks the parts every row of a file shares: enough fields, the record
// type, a numeric identifier. Empty when the row is usable, else why not.
std::string RowProblem(const Fields& f, const char* type, size_t needed, uint64_t& id) {
  if (f.count < needed)
    return "too few fields (" + std::to_string(f.count) + "; " + type + " rows have at least " +
           std::to_string(needed) + ")";
  if (f[0] != type) return "not an " + std::string(type) + " row";
  if (!ParseId(f[1], id)) return "the unique system identifier is not a number";
  return std::string();
}

// A club's entity name in the name slots: whole in the last name when it
// fits; otherwise its first words (up to 11 characters) go to the first name
// so that the reply's name line, first name and last name joined, shows as
// much of it as the slots hold.
void SplitEntityName(const std::string& name, std::string& first, std::string& last) {
  first.clear();
  if (name.size() <= kLastNameLength) {
    last = name;
    return;
  }
  size_t best = std::string::npos;
  for (size_t blank = name.find(' '); blank != std::string::npos && blank <= kFirstNameLength;
       blank = name.find(' ', blank + 1)) {
    best = blank;
    if (TrimBlanks(name.substr(blank)).size() <= kLastNameLength) break;
  }
  if (best == std::string::npos) {
    last = CutAtWord(name, kLastNameLength);
    return;
  }
  first = TrimTrailingBlanks(name.substr(0, best));
  last = CutAtWord(TrimBlanks(name.substr(best)), kLastNameLength);
}

struct Licence {
  uint64_t id = 0;
  int64_t header_line = 0;
  std::string call;
  int grant = 0;  // yyyymmdd; 0 when none
  int expiry_year = 0, expiry_day = 0;  // the full year; 0 when none
  bool has_entity = false, entity_is_licensee = false;
  std::string entity_name, first, middle, last, suffix, street, city, state, zip;
  bool has_amateur = false;
  std::string operator_class, previous_call;
};

std::string ClassLetter(const Licence& l) {
  const std::string& c = l.operator_class;
  if (c == "P") return "T";  // Technician Plus is shown as Technician
  if (!c.empty()) return c;
  bool personal = !l.first.empty() || !l.last.empty();
  return !personal && !l.entity_name.empty() ? "C" : std::string();
}

// The licence's texts are moved into the record.
CallbookRecord MakeRecord(Licence& l) {
  CallbookRecord r;
  r.call = l.call;
  r.licence_class = ClassLetter(l);
  if (l.first.empty() && l.last.empty()) {
    SplitEntityName(l.entity_name, r.first_name, r.last_name);
  } else {
    r.first_name = Cut(l.first, kFirstNameLength);
    r.last_name = l.last;
    if (!l.suffix.empty() && l.last.size() + 1 + l.suffix.size() <= kLastNameLength) r.last_name += " " + l.suffix;
    r.last_name = Cut(r.last_name, kLastNameLength);
  }
  r.middle_initial = tools::CutToBytes(l.middle, 1);
  r.street = Cut(std::move(l.street), kStreetLength);
  r.city = Cut(std::move(l.city), kCityLength);
  r.state = Cut(std::move(l.state), kStateLength);
  r.zip = Cut(std::move(l.zip), kZipLength);  // ZIP+4 (nine digits, or with a dash) keeps its first five
  r.expiry_year = l.expiry_year % 100;  // the record's year byte: 93-99 for 19xx, 0-92 for 20xx
  r.expiry_day = l.expiry_day;
  return r;
}

}  // namespace

void ImportProblems::Add(const std::string& file, int64_t line, const std::string& reason) {
  ++count_;
  auto it = std::find_if(per_file_.begin(), per_file_.end(), [&](const auto& entry) { return entry.first == file; });
  if (it == per_file_.end()) it = per_file_.insert(per_file_.end(), {file, 0});
  if (++it->second <= kShownPerFile) shown_.push_back(BadRow{file, line, reason});
}

int64_t ImportProblems::CountIn(const std::string& file) const {
  for (const auto& [name, count] : per_file_)
    if (name == file) return count;
  return 0;
}

bool ParseUlsDate(std::string_view text, int& year, int& day_of_year) {
  if (text.size() != 10 || text[2] != '/' || text[5] != '/') return false;
  std::string iso = std::string(text.substr(6, 4)) + "-" + std::string(text.substr(0, 2)) + "-" +
                    std::string(text.substr(3, 2));
  return ParseIsoDate(iso, year, day_of_year);
}

struct UlsJoin::Licences {
  std::vector<Licence> list;
  std::unordered_map<uint64_t, uint32_t> index;  // identifier to list position
  Fields fields;

  Licence* Find(uint64_t id) {
    auto it = index.find(id);
    return it == index.end() ? nullptr : &list[it->second];
  }
};

UlsJoin::UlsJoin() : licences_(std::make_unique<Licences>()) {}
UlsJoin::~UlsJoin() = default;

void UlsJoin::AddHeaderRow(std::string_view line, const std::string& file, int64_t number, ImportProblems& problems) {
  if (IsBlankLine(line)) return;
  Fields& f = licences_->fields;
  Split(line, f);
  uint64_t id = 0;
  std::string problem = RowProblem(f, "HD", hd::kFields, id);
  if (!problem.empty()) return problems.Add(file, number, problem);
  if (Clean(f[hd::kStatus]) != "A") return;  // expired, cancelled, terminated, ...

  Licence l;
  l.id = id;
  l.header_line = number;
  l.call = UpperCase(Clean(f[hd::kCall]));
  if (!IsStorableCall(l.call)) return problems.Add(file, number, "the call sign is not 1 to 6 letters and digits");
  int year = 0, day = 0;
  std::string grant = Clean(f[hd::kGrant]);
  if (!grant.empty()) {
    if (!ParseUlsDate(grant, year, day)) return problems.Add(file, number, "the grant date is not mm/dd/yyyy");
    l.grant = year * 10000 + std::stoi(grant.substr(0, 2)) * 100 + std::stoi(grant.substr(3, 2));
  }
  std::string expiry = Clean(f[hd::kExpiry]);
  if (!expiry.empty()) {
    if (!ParseUlsDate(expiry, year, day)) return problems.Add(file, number, "the expiry date is not mm/dd/yyyy");
    if (year < kFirstExpiryYear || year > kLastExpiryYear)
      return problems.Add(file, number, "the expiry date lies outside the years 1993 to 2092");
    l.expiry_year = year;
    l.expiry_day = day;
  }
  if (const Licence* earlier = licences_->Find(id))
    return problems.Add(file, number,
                        "the unique system identifier is already on line " + std::to_string(earlier->header_line));
  licences_->index.emplace(id, static_cast<uint32_t>(licences_->list.size()));
  licences_->list.push_back(std::move(l));
}

void UlsJoin::AddEntityRow(std::string_view line, const std::string& file, int64_t number, ImportProblems& problems) {
  if (IsBlankLine(line)) return;
  Fields& f = licences_->fields;
  Split(line, f);
  uint64_t id = 0;
  std::string problem = RowProblem(f, "EN", en::kFields, id);
  if (!problem.empty()) return problems.Add(file, number, problem);
  Licence* l = licences_->Find(id);
  if (!l) return;  // not an active licence
  // The licensee's row is the one wanted; another entity of the licence
  // (a contact) is used only while no licensee row has come.
  bool licensee = Clean(f[en::kEntityType]) == "L";
  if (l->has_entity && (l->entity_is_licensee || !licensee)) return;
  l->has_entity = true;
  l->entity_is_licensee = licensee;
  l->first = Clean(f[en::kFirst]);
  l->middle = Clean(f[en::kMiddle]);
  l->last = Clean(f[en::kLast]);
  // The entity name is wanted only where the row names no person.
  l->entity_name = l->first.empty() && l->last.empty() ? Clean(f[en::kEntityName]) : std::string();
  l->suffix = Clean(f[en::kSuffix]);
  l->street = Clean(f[en::kStreet]);
  std::string po_box = Clean(f[en::kPoBox]);
  if (l->street.empty() && !po_box.empty()) l->street = "PO BOX " + po_box;
  l->city = Clean(f[en::kCity]);
  l->state = UpperCase(Clean(f[en::kState]));
  l->zip = Clean(f[en::kZip]);
}

void UlsJoin::AddAmateurRow(std::string_view line, const std::string& file, int64_t number, ImportProblems& problems) {
  if (IsBlankLine(line)) return;
  Fields& f = licences_->fields;
  Split(line, f);
  uint64_t id = 0;
  std::string problem = RowProblem(f, "AM", am::kFields, id);
  if (!problem.empty()) return problems.Add(file, number, problem);
  Licence* l = licences_->Find(id);
  if (!l) return;  // not an active licence
  std::string operator_class = UpperCase(Clean(f[am::kClass]));
  if (operator_class.size() > 1 || (operator_class.size() == 1 && (operator_class[0] < 'A' || operator_class[0] > 'Z')))
    return problems.Add(file, number, "the operator class is not one letter");
  if (l->has_amateur) return;  // the first row of a licence counts
  l->has_amateur = true;
  l->operator_class = operator_class;
  l->previous_call = UpperCase(Clean(f[am::kPreviousCall]));
}

UlsCallbook UlsJoin::Finish() {
  UlsCallbook result;
  std::vector<Licence>& list = licences_->list;
  result.stats.active_licences = static_cast<int64_t>(list.size());

  std::unordered_set<std::string> active_calls;
  active_calls.reserve(list.size());
  std::vector<uint32_t> order;
  order.reserve(list.size());
  for (uint32_t i = 0; i < list.size(); ++i) {
    active_calls.insert(list[i].call);
    if (list[i].has_entity)
      order.push_back(i);
    else
      ++result.stats.without_entity;
  }
  // One record per call: the licence granted last (then the one that
  // expires last, then the newest identifier) stands for it.
  auto newer = [&](uint32_t a, uint32_t b) {
    const Licence &x = list[a], &y = list[b];
    if (x.grant != y.grant) return x.grant > y.grant;
    if (x.expiry_year != y.expiry_year) return x.expiry_year > y.expiry_year;
    if (x.expiry_day != y.expiry_day) return x.expiry_day > y.expiry_day;
    return x.id > y.id;
  };
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    if (list[a].call != list[b].call) return list[a].call < list[b].call;
    return newer(a, b);
  });

  struct Previous {
    std::string old_call;
    uint32_t licence;
  };
  std::vector<Previous> previous;
  result.records.reserve(order.size());
  for (size_t k = 0; k < order.size(); ++k) {
    Licence& l = list[order[k]];
    if (k > 0 && list[order[k - 1]].call == l.call) {
      ++result.stats.replaced_by_newer;
      continue;
    }
    result.records.push_back(MakeRecord(l));
    result.newest_grant = std::max(result.newest_grant, l.grant);
    const std::string& old_call = l.previous_call;
    if (old_call.empty() || old_call == l.call || !IsStorableCall(old_call)) continue;
    // An old call that has been issued again belongs to its new holder: a
    // request for it must not be turned into a request for this call.
    if (active_calls.count(old_call)) {
      ++result.stats.reissued_old_calls;
      continue;
    }
    previous.push_back(Previous{old_call, order[k]});
  }
  std::sort(previous.begin(), previous.end(), [&](const Previous& a, const Previous& b) {
    if (a.old_call != b.old_call) return a.old_call < b.old_call;
    return newer(a.licence, b.licence);
  });
  for (size_t k = 0; k < previous.size(); ++k) {
    if (k > 0 && previous[k - 1].old_call == previous[k].old_call) {
      ++result.stats.shared_old_calls;
      continue;
    }
    result.xref.emplace_back(previous[k].old_call, list[previous[k].licence].call);
  }
  licences_ = std::make_unique<Licences>();
  return result;
}

int64_t ForEachLine(const std::string& path, Progress& progress,
                    const std::function<void(std::string_view line, int64_t number)>& fn) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) throw CallbookError(path + ": cannot be read");
  constexpr size_t kBlock = 1 << 20;
  constexpr int64_t kProgressEvery = 4096;
  std::vector<char> buffer(kBlock);
  std::string carry;  // the start of a line that runs on into the next block
  int64_t number = 0;
  uint64_t bytes = 0;
  auto emit = [&](std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    fn(line, ++number);
    if (number % kProgressEvery == 0) progress.Advance(bytes, static_cast<uint64_t>(number));
  };
  while (true) {
    size_t got = std::fread(buffer.data(), 1, kBlock, file);
    if (got == 0) break;
    bytes += got;
    std::string_view block(buffer.data(), got);
    size_t start = 0;
    while (true) {
      size_t end = block.find('\n', start);
      if (end == std::string_view::npos) break;
      if (!carry.empty()) {
        carry.append(block.substr(start, end - start));
        emit(carry);
        carry.clear();
      } else {
        emit(block.substr(start, end - start));
      }
      start = end + 1;
    }
    carry.append(block.substr(start));
  }
  bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) throw CallbookError(path + ": a read failed");
  if (!carry.empty()) emit(carry);
  return number;
}

std::string DumpFile(const std::string& dir, const std::string& name) {
  fs::path exact = fs::path(dir) / name;
  std::error_code error;
  if (fs::is_regular_file(exact, error)) return exact.string();
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    std::string found = it->path().filename().string();
    if (UpperCase(found) == UpperCase(name) && it->is_regular_file(error)) return it->path().string();
  }
  return exact.string();
}

UlsCallbook ReadUlsDump(const std::string& dir, Progress& progress, ImportProblems& problems) {
  using Adder = void (UlsJoin::*)(std::string_view, const std::string&, int64_t, ImportProblems&);
  const std::pair<const char*, Adder> files[] = {
      {"HD.dat", &UlsJoin::AddHeaderRow}, {"EN.dat", &UlsJoin::AddEntityRow}, {"AM.dat", &UlsJoin::AddAmateurRow}};
  std::vector<std::string> paths;
  for (const auto& [name, adder] : files) {
    paths.push_back(DumpFile(dir, name));
    std::error_code error;
    if (!fs::is_regular_file(paths.back(), error)) throw CallbookError(paths.back() + ": not found");
  }
  UlsJoin join;
  for (size_t i = 0; i < paths.size(); ++i) {
    const std::string& path = paths[i];
    Adder adder = files[i].second;
    std::error_code error;
    uint64_t size = fs::file_size(path, error);
    progress.Start(files[i].first, error ? 0 : size);
    int64_t rows = ForEachLine(path, progress, [&](std::string_view line, int64_t number) {
      (join.*adder)(line, path, number, problems);
    });
    int64_t bad = problems.CountIn(path);
    progress.Finish(static_cast<uint64_t>(rows), bad == 0 ? std::string() : Grouped(bad) + " bad");
  }
  progress.Start("joining", 0);
  UlsCallbook callbook = join.Finish();
  progress.Finish(callbook.records.size(), "one per call");
  return callbook;
}

}  // namespace kveldor::callbook_tool
