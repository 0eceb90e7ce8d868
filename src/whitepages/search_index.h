// Reading the search index (search_index_format.h). The index is untrusted
// input: it is checked when opened, every read is bounded by the file and its
// sections, and an index that does not hold together throws KveldorError
// (error 63) rather than being read out of bounds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "whitepages/search_index_format.h"

namespace kveldor {

// A white-pages file as the index knew it.
struct IndexedFile {
  std::string name;
  uint64_t size = 0;
  int64_t modified_ns = 0;  // 0: not known
};

// A run of entries of a key section that share a key's first kKeyWidth bytes.
struct KeyRange {
  uint64_t first = 0;
  uint64_t count = 0;
};

class SearchIndex {
 public:
  // Takes the index file in hand and checks its header and file table; throws
  // KveldorError (63 for an index that does not hold together, the file
  // system's numbers for a file that cannot be read).
  explicit SearchIndex(std::unique_ptr<RawFile> file);

  int64_t built() const { return built_; }
  uint32_t record_count() const { return records_; }
  const std::vector<IndexedFile>& files() const { return files_; }

  // The record's file (a number into files()) and its line from "C~" on.
  void Record(uint32_t id, uint16_t& file, std::string& line);
  // The record's file alone.
  uint16_t FileOf(uint32_t id);
  // The records whose call matches pattern (* any run of characters, ? any
  // one; at least one other character), in call order.
  std::vector<uint32_t> FindCalls(const std::string& pattern);
  // The entries of a key section whose key begins with key's first
  // kKeyWidth bytes (all of key when shorter), and their record numbers.
  KeyRange FindKey(search_index::IndexSection section, const std::string& key);
  std::vector<uint32_t> Ids(search_index::IndexSection section, KeyRange range, uint64_t most);

 private:
  std::string ReadAt(uint64_t offset, uint64_t size);
  std::string ReadIn(search_index::IndexSection section, uint64_t offset, uint64_t size);
  std::unique_ptr<RawFile> file_;
  uint64_t length_ = 0;
  int64_t built_ = 0;
  uint32_t records_ = 0;
  uint64_t offset_[search_index::kSectionCount] = {};
  uint64_t size_[search_index::kSectionCount] = {};
  std::vector<IndexedFile> files_;
  std::string calls_;  // the calls section, read at its first use
  bool calls_read_ = false;
  std::string record_files_;  // the record files section, read at its first use
  bool record_files_read_ = false;
};

// Does call match the pattern (* any run, ? any one character)?
bool MatchesPattern(std::string_view call, std::string_view pattern);

}  // namespace kveldor
