#include "tools/callbook/uls_dump.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>

#include "callbook/sam_layout.h"
#include "common/text.h"
#include "tools/callbook/callbook_csv.h"
#include "tools/callbook/record_texts.h"
#include "tools/common/text_cut.h"

namespace kveldor::callbook_tool {

namespace {

namespace fs = std::filesystem;

// Field positions, counted from 0 (the dump's own numbering less one); the
// type and identifier positions are read through RowProblem as 0 and 1.
namespace hd {
[[maybe_unused]] constexpr size_t kType = 0, kId = 1, kCall = 4, kStatus = 5, kGrant = 7, kExpiry = 8, kFields = 9;
}
namespace en {
[[maybe_unused]] constexpr size_t kType = 0, kId = 1, kEntityType = 5, kEntityName = 7, kFirst = 8, kMiddle = 9,
                                  kLast = 10, kSuffix = 11, kStreet = 15, kCity = 16, kState = 17, kZip = 18,
                                  kPoBox = 19, kFields = 19;
}
namespace am {
[[maybe_unused]] constexpr size_t kType = 0, kId = 1, kClass = 5, kPreviousCall = 15, kFields = 16;
}

using sam_layout::kFirstExpiryYear, sam_layout::kLastExpiryYear;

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

// A line holding nothing but blanks is no row.
bool IsBlankLine(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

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

// The name and address slots of a record, as an EN row gives them.
struct NameAndAddress {
  std::string first_name, last_name, middle_initial, street, city, state, zip;
  bool personal = false;         // the row names a person
  bool has_entity_name = false;  // the row names no person but an entity
};

// One active licence while the files are joined. Kept small: a full dump has
// about 1.4 million of them. Texts live in the join's text store.
struct Licence {
  uint64_t id = 0;
  int64_t header_line = 0;
  int32_t grant = 0;                        // yyyymmdd; 0 when none
  int16_t expiry_year = 0, expiry_day = 0;  // the full year; 0 when none
  uint32_t texts = 0;                       // where its NameAndAddress is stored
  std::array<char, 7> call{};               // NUL-padded
  std::array<char, 7> previous_call{};      // NUL-padded; empty when none or not a storable call
  char operator_class = 0;                  // 0 when none
  bool has_entity = false, entity_is_licensee = false, has_amateur = false;
  bool personal = false, has_entity_name = false;
};

std::array<char, 7> CallKey(const std::string& call) {
  std::array<char, 7> key{};
  std::copy_n(call.begin(), std::min(call.size(), key.size() - 1), key.begin());
  return key;
}

std::string CallText(const std::array<char, 7>& key) { return std::string(key.data()); }

std::string ClassLetter(const Licence& l) {
  if (l.operator_class == 'P') return "T";  // Technician Plus is shown as Technician
  if (l.operator_class != 0) return std::string(1, l.operator_class);
  return !l.personal && l.has_entity_name ? "C" : std::string();
}

// The record's name and address from the texts of an EN row.
NameAndAddress MakeNameAndAddress(const std::string& entity_name, const std::string& first, const std::string& middle,
                                  const std::string& last, const std::string& suffix, std::string street,
                                  std::string city, std::string state, std::string zip) {
  NameAndAddress r;
  r.personal = !first.empty() || !last.empty();
  r.has_entity_name = !r.personal && !entity_name.empty();
  if (!r.personal) {
    SplitEntityName(entity_name, r.first_name, r.last_name);
  } else {
    r.first_name = Cut(first, kFirstNameLength);
    r.last_name = last;
    if (!suffix.empty() && last.size() + 1 + suffix.size() <= kLastNameLength) r.last_name += " " + suffix;
    r.last_name = Cut(r.last_name, kLastNameLength);
  }
  r.middle_initial = tools::CutToBytes(middle, 1);
  r.street = Cut(std::move(street), kStreetLength);
  r.city = Cut(std::move(city), kCityLength);
  r.state = Cut(std::move(state), kStateLength);
  r.zip = Cut(std::move(zip), kZipLength);  // ZIP+4 (nine digits, or with a dash) keeps its first five
  return r;
}

// The texts of every licence, packed in blocks that never move, each text
// behind its length byte (every text is cut to its slot in the record).
class TextStore {
 public:
  static_assert(std::max({kFirstNameLength, kLastNameLength, kStreetLength, kCityLength, kStateLength, kZipLength}) <=
                    255,
                "each text's length fits its length byte");
  static constexpr size_t kBlock = 1 << 20;
  uint32_t Add(const NameAndAddress& n) {
    const std::string* parts[] = {&n.first_name, &n.last_name, &n.middle_initial, &n.street, &n.city, &n.state, &n.zip};
    size_t size = 0;
    for (const std::string* part : parts) size += 1 + part->size();
    if (blocks_.empty() || used_ + size > kBlock) {
      if (blocks_.size() >= (uint64_t{1} << 32) / kBlock) throw CallbookError("the licence dump is too large");
      blocks_.push_back(std::make_unique<char[]>(kBlock));
      used_ = 0;
    }
    const uint32_t at = static_cast<uint32_t>((blocks_.size() - 1) * kBlock + used_);
    char* out = blocks_.back().get() + used_;
    for (const std::string* part : parts) {
      *out++ = static_cast<char>(part->size());
      out = std::copy(part->begin(), part->end(), out);
    }
    used_ += size;
    return at;
  }
  void Fill(uint32_t at, CallbookRecord& r) const {
    const char* in = blocks_[at / kBlock].get() + at % kBlock;
    for (std::string* part : {&r.first_name, &r.last_name, &r.middle_initial, &r.street, &r.city, &r.state, &r.zip}) {
      const size_t size = static_cast<unsigned char>(*in++);
      part->assign(in, size);
      in += size;
    }
  }

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t used_ = 0;
};

CallbookRecord MakeRecord(const Licence& l, const TextStore& texts) {
  CallbookRecord r;
  r.call = CallText(l.call);
  r.licence_class = ClassLetter(l);
  r.source = kSourceUls;
  texts.Fill(l.texts, r);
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
  std::string iso =
      std::string(text.substr(6, 4)) + "-" + std::string(text.substr(0, 2)) + "-" + std::string(text.substr(3, 2));
  return ParseIsoDate(iso, year, day_of_year);
}

struct UlsJoin::Licences {
  std::deque<Licence> list;  // grows without moving what it holds
  TextStore texts;
  // Positions in list by identifier: open addressing, kEmpty where free.
  static constexpr uint32_t kEmpty = UINT32_MAX;
  std::vector<uint32_t> slots = std::vector<uint32_t>(1 << 16, kEmpty);
  Fields fields;

  static size_t Hash(uint64_t id) { return static_cast<size_t>((id * 0x9E3779B97F4A7C15ull) >> 17); }
  size_t SlotOf(uint64_t id) const {
    const size_t mask = slots.size() - 1;
    size_t slot = Hash(id) & mask;
    while (slots[slot] != kEmpty && list[slots[slot]].id != id) slot = (slot + 1) & mask;
    return slot;
  }
  Licence* Find(uint64_t id) {
    const uint32_t at = slots[SlotOf(id)];
    return at == kEmpty ? nullptr : &list[at];
  }
  void Add(Licence l) {
    if (list.size() >= kEmpty - 1) throw CallbookError("the licence dump has too many active licences");
    list.push_back(l);
    if (list.size() * 2 > slots.size()) {
      slots.assign(slots.size() * 2, kEmpty);
      for (uint32_t i = 0; i < list.size(); ++i) slots[SlotOf(list[i].id)] = i;
    } else {
      slots[SlotOf(list.back().id)] = static_cast<uint32_t>(list.size() - 1);
    }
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
  const std::string call = UpperCase(Clean(f[hd::kCall]));
  if (!IsStorableCall(call)) return problems.Add(file, number, "the call sign is not 1 to 6 letters and digits");
  l.call = CallKey(call);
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
    l.expiry_year = static_cast<int16_t>(year);
    l.expiry_day = static_cast<int16_t>(day);
  }
  if (const Licence* earlier = licences_->Find(id))
    return problems.Add(file, number,
                        "the unique system identifier is already on line " + std::to_string(earlier->header_line));
  licences_->Add(l);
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
  const std::string first = Clean(f[en::kFirst]), last = Clean(f[en::kLast]);
  // The entity name is wanted only where the row names no person.
  const std::string entity_name = first.empty() && last.empty() ? Clean(f[en::kEntityName]) : std::string();
  std::string street = Clean(f[en::kStreet]);
  std::string po_box = Clean(f[en::kPoBox]);
  if (street.empty() && !po_box.empty()) street = "PO BOX " + po_box;
  const NameAndAddress n =
      MakeNameAndAddress(entity_name, first, Clean(f[en::kMiddle]), last, Clean(f[en::kSuffix]), std::move(street),
                         Clean(f[en::kCity]), UpperCase(Clean(f[en::kState])), Clean(f[en::kZip]));
  l->personal = n.personal;
  l->has_entity_name = n.has_entity_name;
  l->texts = licences_->texts.Add(n);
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
  l->operator_class = operator_class.empty() ? 0 : operator_class[0];
  // A previous call that cannot be stored could never become a cross-reference.
  const std::string previous = UpperCase(Clean(f[am::kPreviousCall]));
  l->previous_call = IsStorableCall(previous) ? CallKey(previous) : std::array<char, 7>{};
}

bool UlsJoin::HasRecords() const {
  return std::any_of(licences_->list.begin(), licences_->list.end(), [](const Licence& l) { return l.has_entity; });
}

UlsCallbook UlsJoin::Finish() {
  std::vector<CallbookRecord> records;
  UlsCallbook result = Finish([&records](const CallbookRecord& r) { records.push_back(r); });
  result.records = std::move(records);
  return result;
}

UlsCallbook UlsJoin::Finish(const std::function<void(const CallbookRecord&)>& each) {
  UlsCallbook result;
  const std::deque<Licence>& list = licences_->list;
  result.stats.active_licences = static_cast<int64_t>(list.size());

  // One record per call: the licence granted last (then the one that
  // expires last, then the newest identifier) stands for it.
  auto newer = [&](uint32_t a, uint32_t b) {
    const Licence &x = list[a], &y = list[b];
    if (x.grant != y.grant) return x.grant > y.grant;
    if (x.expiry_year != y.expiry_year) return x.expiry_year > y.expiry_year;
    if (x.expiry_day != y.expiry_day) return x.expiry_day > y.expiry_day;
    return x.id > y.id;
  };
  // Every active licence by call, newest first; it also tells which calls are active.
  std::vector<uint32_t> order(list.size());
  for (uint32_t i = 0; i < list.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    if (list[a].call != list[b].call) return list[a].call < list[b].call;
    return newer(a, b);
  });
  auto active = [&](const std::array<char, 7>& call) {
    auto it = std::lower_bound(order.begin(), order.end(), call,
                               [&](uint32_t i, const std::array<char, 7>& c) { return list[i].call < c; });
    return it != order.end() && list[*it].call == call;
  };

  struct Previous {
    std::array<char, 7> old_call;
    uint32_t licence;
  };
  std::vector<Previous> previous;
  const Licence* last_record = nullptr;
  for (uint32_t i : order) {
    const Licence& l = list[i];
    if (!l.has_entity) {
      ++result.stats.without_entity;
      continue;
    }
    if (last_record && last_record->call == l.call) {
      ++result.stats.replaced_by_newer;
      continue;
    }
    last_record = &l;
    each(MakeRecord(l, licences_->texts));
    ++result.record_count;
    result.newest_grant = std::max(result.newest_grant, static_cast<int>(l.grant));
    if (l.previous_call[0] == 0 || l.previous_call == l.call) continue;
    // An old call that has been issued again belongs to its new holder: a
    // request for it must not be turned into a request for this call.
    if (active(l.previous_call)) {
      ++result.stats.reissued_old_calls;
      continue;
    }
    previous.push_back(Previous{l.previous_call, i});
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
    result.xref.emplace_back(CallText(previous[k].old_call), CallText(list[previous[k].licence].call));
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

void ReadUlsFiles(const std::string& dir, UlsJoin& join, Progress& progress, ImportProblems& problems) {
  using Adder = void (UlsJoin::*)(std::string_view, const std::string&, int64_t, ImportProblems&);
  const std::pair<const char*, Adder> files[] = {
      {"HD.dat", &UlsJoin::AddHeaderRow}, {"EN.dat", &UlsJoin::AddEntityRow}, {"AM.dat", &UlsJoin::AddAmateurRow}};
  std::vector<std::string> paths;
  for (const auto& [name, adder] : files) {
    paths.push_back(DumpFile(dir, name));
    std::error_code error;
    if (!fs::is_regular_file(paths.back(), error)) throw CallbookError(paths.back() + ": not found");
  }
  for (size_t i = 0; i < paths.size(); ++i) {
    const std::string& path = paths[i];
    Adder adder = files[i].second;
    std::error_code error;
    uint64_t size = fs::file_size(path, error);
    progress.Start(files[i].first, error ? 0 : size);
    int64_t rows = ForEachLine(
        path, progress, [&](std::string_view line, int64_t number) { (join.*adder)(line, path, number, problems); });
    int64_t bad = problems.CountIn(path);
    progress.Finish(static_cast<uint64_t>(rows), bad == 0 ? std::string() : Grouped(bad) + " bad");
  }
}

UlsCallbook ReadUlsDump(const std::string& dir, Progress& progress, ImportProblems& problems) {
  UlsJoin join;
  ReadUlsFiles(dir, join, progress, problems);
  progress.Start("joining", 0);
  UlsCallbook callbook = join.Finish();
  progress.Finish(callbook.records.size(), "one per call");
  return callbook;
}

}  // namespace kveldor::callbook_tool
