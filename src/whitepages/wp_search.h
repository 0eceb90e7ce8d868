// Searches of the white pages through their index: by part of a call, name,
// place, zip code or home BBS. The index is read a few bytes at a time; a
// white-pages file is read only where the index's knowledge of it is out of
// date, and only for the matches found in it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "state/run_state.h"
#include "whitepages/search_index.h"
#include "whitepages/wp_record.h"

namespace kveldor {

enum class SearchField { kCall, kName, kQth, kZip, kHome };

// value: upper-cased; for kCall a pattern with * and ?, for kHome the home
// BBS's first part, for kQth one or more words.
struct SearchQuery {
  SearchField field = SearchField::kCall;
  std::string value;
};

struct SearchFound {
  std::vector<WpRecord> shown;  // the first matches, in call order
  uint64_t total = 0;           // every match
};

class WpSearch {
 public:
  // Opens the index beside the white pages and compares the files it knew
  // with those there now. A missing or unusable index leaves the search
  // unusable (problem() says why); nothing is thrown.
  explicit WpSearch(Run& run);
  ~WpSearch();

  bool usable() const { return index_ != nullptr; }
  const std::string& problem() const { return problem_; }
  // The index's date, "MM-DD-YYYY HH:MM UTC".
  std::string IndexDate() const;
  // The .WP files, as named in their folder, whose present state the index
  // does not know: added or changed since it was built (or, when the folder
  // could not be listed, none, and not_listed() is true).
  const std::vector<std::string>& unknown_files() const { return unknown_files_; }
  bool not_listed() const { return not_listed_; }

  // Finds the matches of query; the first `most` of them are taken apart.
  // Throws KveldorError when the index does not hold together or cannot be
  // read.
  void Find(const SearchQuery& query, size_t most, SearchFound& found);

 private:
  enum class FileState { kKnown, kChanged, kGone };
  // The record as a lookup finds it now; false when it is no longer there.
  bool CurrentRecord(uint32_t id, std::string& line);
  Run& run_;
  std::unique_ptr<SearchIndex> index_;
  std::string problem_;
  std::vector<FileState> states_;  // by the index's file number
  bool all_known_ = true;
  bool not_listed_ = false;
  std::vector<std::string> unknown_files_;
  std::vector<std::pair<std::string, std::string>> read_files_;  // name, text of files read afresh
};

}  // namespace kveldor
