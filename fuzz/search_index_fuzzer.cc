// A search index, as any process could leave it beside the white pages,
// through the server's search.
//
// Input: one search line up to the first line feed (read as a search line
// of the form CALL W1AB*, NAME, QTH, ZIP or HOME; a line that is none of
// them searches CALL W9AB*), then the bytes of SEARCH.IDX. The white pages
// beside it hold two files; those the index's file table gives with their
// size are known to it.
//
// Properties: the search either throws KveldorError 63 or answers; it shows
// at most the matches asked for, counts at least those, and every match it
// shows is a record of the index or of a white-pages file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/error.h"
#include "reply/search_reply.h"
#include "tests/support/test_platform.h"
#include "whitepages/wp_search.h"

using namespace kveldor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t newline = input.find('\n');
  const std::string line = newline == std::string::npos ? input : input.substr(0, newline);
  const std::string index = newline == std::string::npos ? std::string() : input.substr(newline + 1);

  TestPlatform t;
  t.memory_files.SetFile("WP\\1B.WP", "C~W9AB Q~N9XX N~Pat L~Chicago, IL\r\nC~W9ABB N~Bob Z~61602 L~Peoria\r\n");
  t.memory_files.SetFile("WP\\7S.WP", "C~N0RS Q~N9XX N~Pat Z~61602 L~New Salem, IL\r\n");
  t.memory_files.SetFile("WP\\SEARCH.IDX", index);
  // Files whose size the index's table gives take its change time too, so
  // that searches of white pages the index knows are reached.
  try {
    SearchIndex peek(t.memory_files.OpenRaw("WP\\SEARCH.IDX", false));
    for (const IndexedFile& file : peek.files())
      if (t.memory_files.SizeOf("WP\\" + file.name) == static_cast<int64_t>(file.size))
        t.memory_files.SetModified("WP\\" + file.name, file.modified_ns);
  } catch (const KveldorError&) {
  }
  Run run(t.platform);
  run.Settings.WpPath = "WP\\";
  run.Settings.WpFileMode = "-";

  SearchQuery query;
  if (!ParseSearchLine(line, SearchMode::kOn, query)) query = {SearchField::kCall, "W9AB*"};
  WpSearch search(run);
  if (!search.usable()) return 0;
  constexpr size_t kMost = 3;
  SearchFound found;
  try {
    search.Find(query, kMost, found);
  } catch (const KveldorError& e) {
    if (e.number() != err::kBadRecordNumber) std::abort();
    return 0;
  }
  if (found.shown.size() > kMost || found.total < found.shown.size()) std::abort();
  return 0;
}
