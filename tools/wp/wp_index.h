// The search index of the white pages (whitepages/search_index_format.h),
// built from the .WP files the server reads and written beside them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/tool_files.h"
#include "tools/wp/wp_store.h"

namespace kveldor::wp {

struct WpIndexReport {
  std::string index_path;          // the file written
  long files = 0;                  // white-pages files taken in
  long records = 0;                // records the index holds
  std::vector<std::string> notes;  // files or records left out, and why
};

// Builds the index of the white pages settings name, as of built (seconds
// since 1970), and writes it under a temporary name beside them, flushed to
// the disk and renamed over the old index, so a server run reads the old
// index or the new one whole. The caller holds the white-pages directory's
// lock (ApplyWpEntries takes the same one): every writer of the white pages
// calls this once it has written them. false, with error set, when the index
// could not be written; the old one is left as it was then.
bool WriteWpIndex(const WpStoreSettings& settings, tools::ToolFiles& files, int64_t built, WpIndexReport& report,
                  std::string& error);

// The same, holding the white-pages directory's lock meanwhile.
bool BuildWpIndex(const WpStoreSettings& settings, tools::ToolFiles& files, int64_t built, WpIndexReport& report,
                  std::string& error);

// The bytes of an index of the given files' texts: the part of the work that
// touches no file. names are the files' names in the directory (each with
// rest, its name after the white-pages path's own name part).
struct IndexSource {
  std::string name;  // as found in the directory
  std::string rest;  // the name after the white-pages path's name part
  uint64_t size = 0;
  int64_t modified_ns = 0;  // 0: changed while it was read
  std::string text;
  bool readable = true;  // false: too large for the server to read
};
std::string IndexBytes(const WpStoreSettings& settings, const std::vector<IndexSource>& sources, int64_t built,
                       WpIndexReport& report);

}  // namespace kveldor::wp
