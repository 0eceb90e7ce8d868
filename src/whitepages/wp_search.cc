/*
 * Answers searches of the white pages from a prebuilt index, checked against the files as they are
 * now. The constructor opens the index, lists the folder and marks each indexed file as known,
 * changed or gone. Find takes record numbers from the index; records of known files come from the
 * index itself, those of changed files are read again through CurrentRecord and compared with the
 * query, and those of gone files are dropped. File states and texts read are kept for the object's
 * life, so later changes on disk may go unnoticed.
 */
#include "whitepages/wp_search.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <map>

#include "common/text.h"
#include "platform/error.h"
#include "whitepages/search_keys.h"
#include "whitepages/text_search.h"
#include "whitepages/wp_file_limit.h"
#include "whitepages/wp_file_name.h"

namespace kveldor {
namespace {

namespace ix = search_index;

// White-pages files read afresh during one search reply, at most.
constexpr size_t kReadFilesKept = 32;

// The white-pages path split into its folder ("WP\") and the beginning it
// gives every file name in it (usually nothing).
void SplitWpPath(const std::string& wp_path, std::string& folder, std::string& part) {
  size_t sep = wp_path.find_last_of("\\/");
  // A drive without a separator still splits after the colon: "C:AB" gives folder "C:" and part
  // "AB".
  if (sep == std::string::npos) sep = wp_path.size() >= 2 && wp_path[1] == ':' ? 1 : std::string::npos;
  folder = sep == std::string::npos ? std::string() : wp_path.substr(0, sep + 1);
  part = sep == std::string::npos ? wp_path : wp_path.substr(sep + 1);
}

// Both names must already be in upper case. The size test asks for at least one character between
// part and ".WP", so "1.WP" passes with an empty part and ".WP" does not; it also keeps the
// subtraction below from wrapping.
bool IsWpFileName(const std::string& upper, const std::string& part) {
  return upper.size() > part.size() + 3 && upper.compare(0, part.size(), part) == 0 &&
         upper.compare(upper.size() - 3, 3, ".WP") == 0;
}

bool Holds(const SearchQuery& query, const std::vector<std::string>& words, const WpRecord& record) {
  const SearchKeys keys = KeysOf(record);
  switch (query.field) {
    // The stored call can still carry the carriage return that ended its line, which would spoil
    // the match.
    case SearchField::kCall: return MatchesPattern(TrimTrailingControls(record.Call), query.value);
    case SearchField::kName: return keys.name == query.value;
    case SearchField::kZip: return keys.zip == query.value;
    case SearchField::kHome: return keys.home == query.value;
    case SearchField::kQth: return HoldsWords(keys.places, words);
  }
  return false;
}

// Calls do not come through here: Find looks them up with FindCalls, so the default serves place
// searches.
ix::IndexSection SectionOf(SearchField field) {
  switch (field) {
    case SearchField::kName: return ix::kNames;
    case SearchField::kZip: return ix::kZips;
    case SearchField::kHome: return ix::kHomes;
    default: return ix::kQth;
  }
}

WpRecord RecordOf(const std::string& line) {
  WpRecord record;
  TakeRecordApart(line + ' ', record);
  return record;
}

}  // namespace

WpSearch::WpSearch(Run& run) : run_(run) {
  std::string folder, part;
  SplitWpPath(run.Settings.WpPath, folder, part);
  const std::string name = run.Settings.WpPath + ix::kIndexName;
  try {
    index_ = std::make_unique<SearchIndex>(OpenForRaw(run, name, false));
  } catch (const KveldorError& e) {
    // On a failure index_ stays null and problem_ says why; Find then returns nothing found and
    // IndexDate an empty text.
    if (e.number() == err::kFileNotFound || e.number() == err::kPathNotFound) problem_ = "not found";
    else if (e.number() == err::kBadRecordNumber) problem_ = "does not hold together";
    else problem_ = "error " + std::to_string(ToInt(e.number()));
    return;
  }

  // Files start as gone, and the listing below moves those it finds to known or changed. What it
  // does not mention stays gone.
  states_.assign(index_->files().size(), FileState::kGone);
  std::map<std::string, size_t> by_name;
  for (size_t f = 0; f < index_->files().size(); ++f) by_name.emplace(UpperCase(index_->files()[f].name), f);
  const std::string upper_part = UpperCase(part);
  std::vector<ListedFile> listed;
  try {
    listed = run.Platform.files.ListFiles(folder);
  } catch (const KveldorError&) {
    // Without a listing nothing tells which files changed: every match is
    // checked against its file, and the reply says up to when it searched.
    not_listed_ = true;
    all_known_ = false;
    std::fill(states_.begin(), states_.end(), FileState::kChanged);
    return;
  }
  std::sort(listed.begin(), listed.end(), [](const ListedFile& a, const ListedFile& b) { return a.name < b.name; });
  for (const ListedFile& file : listed) {
    const std::string upper = UpperCase(file.name);
    if (!IsWpFileName(upper, upper_part)) continue;
    auto known = by_name.find(upper);
    if (known != by_name.end()) {
      const IndexedFile& was = index_->files()[known->second];
      // A modification time of 0 in the index matches nothing, so such a file counts as changed
      // even at the same size.
      const bool same = was.modified_ns != 0 && was.size == file.size && was.modified_ns == file.modified_ns;
      states_[known->second] = same ? FileState::kKnown : FileState::kChanged;
      if (same) continue;
    }
    unknown_files_.push_back(file.name);
  }
  // Looks at indexed files alone: a new file goes to unknown_files_ but does not turn off the
  // shortcuts in Find.
  all_known_ = std::all_of(states_.begin(), states_.end(), [](FileState s) { return s == FileState::kKnown; });
}

WpSearch::~WpSearch() = default;

std::string WpSearch::IndexDate() const {
  if (!index_) return std::string();
  const time_t built = static_cast<time_t>(index_->built());
  struct tm t {};
  if (!gmtime_r(&built, &t)) return std::string();
  char text[40];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d %02d:%02d UTC", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900, t.tm_hour,
                t.tm_min);
  return text;
}

// Takes the call from the indexed record, works out which file it belongs in now, and cuts its
// line from that file's text. On false, line may already have been overwritten, so the caller must
// drop it.
bool WpSearch::CurrentRecord(uint32_t id, std::string& line) {
  uint16_t file = 0;
  std::string indexed;
  index_->Record(id, file, indexed);
  const std::string call = TrimTrailingControls(RecordOf(indexed).Call);
  std::string name;
  if (!WpFileName(call, run_.Settings.WpPath, run_.Settings.WpFileMode, name)) return false;
  auto cached = std::find_if(read_files_.begin(), read_files_.end(), [&](const auto& f) { return f.first == name; });
  std::string text;
  if (cached != read_files_.end()) {
    text = cached->second;
  } else {
    try {
      auto raw = OpenForRaw(run_, name, false);
      const uint64_t size = raw->Length();
      if (size > kWpFileLimit) return false;
      text = raw->Read(static_cast<size_t>(size));
    } catch (const KveldorError&) {
      return false;  // gone or unreadable: nothing of it is shown
    }
    // Once 32 files are kept, others are read again for each record; nothing is pushed out.
    if (read_files_.size() < kReadFilesKept) read_files_.emplace_back(name, text);
  }
  const size_t found = FindInText(text, "C~" + call);
  if (found == std::string::npos) return false;
  const size_t end = text.find('\n', found);
  if (end == std::string::npos) return false;
  line = text.substr(found, end - found);
  // Turns down a hit on a longer call, such as W9ABB when W9AB was sought.
  return TrimTrailingControls(RecordOf(line).Call) == call;
}

void WpSearch::Find(const SearchQuery& query, size_t most, SearchFound& found) {
  found = SearchFound{};
  if (!index_) return;
  std::vector<std::string> words;
  std::vector<uint32_t> ids;
  bool check = false;  // whether each match's keys must be compared whole
  if (query.field == SearchField::kCall) {
    ids = index_->FindCalls(query.value);
  } else if (query.field == SearchField::kQth && (words = PlaceWords(query.value)).size() > 1) {
    // The records under every word: each word's entries are in record
    // order, so the lists are intersected as they come.
    for (size_t w = 0; w < words.size(); ++w) {
      // A word that fills the key width may have been cut in the index, so its run can hold other
      // words with the same beginning.
      check = check || words[w].size() >= ix::kKeyWidth;
      std::vector<uint32_t> under = index_->Ids(ix::kQth, index_->FindKey(ix::kQth, words[w]), UINT64_MAX);
      std::sort(under.begin(), under.end());  // a cut key's run holds several keys
      if (w == 0) {
        ids = std::move(under);
        continue;
      }
      std::vector<uint32_t> both;
      std::set_intersection(ids.begin(), ids.end(), under.begin(), under.end(), std::back_inserter(both));
      ids = std::move(both);
    }
  } else {
    const ix::IndexSection section = SectionOf(query.field);
    check = query.value.size() >= ix::kKeyWidth;
    const KeyRange range = index_->FindKey(section, query.value);
    // With whole keys and no file changed or gone, the size of the range is already the total, and
    // no more than most record numbers need fetching.
    if (!check && all_known_) {
      found.total = range.count;
      ids = index_->Ids(section, range, most);
    } else {
      ids = index_->Ids(section, range, range.count);
      std::sort(ids.begin(), ids.end());  // record numbers are in call order
    }
  }
  if (!check && all_known_) {
    // With 500 matches and most at 20, the shortcut above has set total to 500 but fetched 20
    // numbers, so the larger counts. On the other ways here total is still 0 and takes the length
    // of ids.
    found.total = std::max<uint64_t>(found.total, ids.size());
    for (size_t i = 0; i < ids.size() && i < most; ++i) {
      uint16_t file = 0;
      std::string line;
      index_->Record(ids[i], file, line);
      found.shown.push_back(RecordOf(line));
    }
    return;
  }
  // Records of files the index knows unchanged are read only where they are
  // shown or their keys must be compared whole.
  for (uint32_t id : ids) {
    const FileState state = states_[index_->FileOf(id)];
    if (state == FileState::kGone) continue;
    // Once shown is full, a match in a known file with an uncut key is counted without being read.
    const bool read = check || state == FileState::kChanged || found.shown.size() < most;
    if (!read) {
      ++found.total;
      continue;
    }
    uint16_t file = 0;
    std::string line;
    index_->Record(id, file, line);
    if (state == FileState::kChanged && !CurrentRecord(id, line)) continue;
    WpRecord record = RecordOf(line);
    // The index entry may be out of date or its key cut, so the record itself must still satisfy
    // the query before it is counted.
    if ((check || state == FileState::kChanged) &&
        !Holds(query, words.empty() ? PlaceWords(query.value) : words, record))
      continue;
    ++found.total;
    if (found.shown.size() < most) found.shown.push_back(std::move(record));
  }
}

}  // namespace kveldor
