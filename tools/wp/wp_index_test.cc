// The search index from the builder's bytes to the server's search: which
// records it finds, white pages changed since it was built, an index that
// does not hold together, and the writing of the index under faults.
#include "tools/wp/wp_index.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/error.h"
#include "tests/support/test_files.h"
#include "tests/support/test_platform.h"
#include "tools/testing/faulty_tool_files.h"
#include "whitepages/search_index_format.h"
#include "whitepages/wp_search.h"

namespace kveldor::wp {
namespace {

constexpr int64_t kBuilt = 1798761600;  // 01-01-2027 00:00 UTC

// The index is built from sources while the search reads t.memory_files. File puts the same text
// into both, Index stores what was built from sources as SEARCH.IDX, and Calls searches what the
// memory files hold at that moment. A test can so change a file after Index and leave the index as
// it was.
class SearchIndexTest : public ::testing::Test {
 protected:
  SearchIndexTest() {
    t.memory_files.AddDirectory("WP");
    run.Settings.WpPath = "WP\\";
    run.Settings.WpFileMode = "-";
  }
  void File(const std::string& name, const std::string& text) {
    t.memory_files.SetFile("WP\\" + name, text);
    // Size and time go into sources just as the memory file has them, so that an untouched file is
    // not taken for a changed one. The second file gets the time 1001.
    const int64_t modified = 1000 + static_cast<int64_t>(sources.size());
    t.memory_files.SetModified("WP\\" + name, modified);
    sources.push_back({name, name, text.size(), modified, text, true});
  }
  std::string Index() {
    WpIndexReport report;
    const std::string bytes = IndexBytes({".", "WP\\", "-"}, sources, kBuilt, report);
    t.memory_files.SetFile("WP\\SEARCH.IDX", bytes);
    return bytes;
  }
  // The calls of the first `most` matches, and the number of all.
  std::vector<std::string> Calls(SearchField field, const std::string& value, size_t most, uint64_t* total = nullptr) {
    WpSearch search(run);
    EXPECT_TRUE(search.usable()) << search.problem();
    SearchFound found;
    search.Find({field, value}, most, found);
    std::vector<std::string> calls;
    for (const WpRecord& record : found.shown) calls.push_back(record.Call);
    if (total) *total = found.total;
    return calls;
  }

  TestPlatform t;
  kveldor::Run run{t.platform};
  std::vector<IndexSource> sources;
};

TEST_F(SearchIndexTest, FindsWhatALookupFindsByEachKey) {
  File("1B.WP", "C~W9AB Q~N9XX N~Pat L~Chicago, IL\r\nC~W9ABB Q~N9XX.IL.USA.NA N~Bob Z~61602 L~Peoria, IL\r\n");
  // A lower-case call is found by no lookup, nor a call filed in another
  // group's file, nor a last record without its line end.
  File("1Z.WP", "C~w9abz N~Pat\r\nC~K1ABZ N~Zed L~St. Louis, MO\r\n");
  File("3F.WP", "C~K5XF N~Fay L~Dallas\r\nC~K5GF N~Gil L~Austin, TX\r\n");
  File("7S.WP", "C~N0RS Q~n9xx.IL N~pat Z~61602 L~Louis St, IL\r\nC~N0AS N~Pat");
  // Names longer than an entry's key, the same in its first 16 characters.
  File("5Q.WP", "C~W1AMQ N~Maximilianus-Theodorus\r\nC~W2AMQ N~Maximilianus-Thex\r\n");
  Index();

  struct Case {
    SearchField field;
    const char* value;
    std::vector<std::string> calls;
  };
  // Calls are expected in call order, not file order: PAT gives N0RS of 7S.WP before W9AB of
  // 1B.WP. K5?F fits both calls of 3F.WP, but K5XF belongs in another group's file. ST LOUIS finds
  // both "St. Louis" and "Louis St", so neither the full stop nor the order of the words counts.
  const Case cases[] = {
      {SearchField::kCall, "W9AB*", {"W9AB", "W9ABB"}},
      {SearchField::kCall, "*9ABB", {"W9ABB"}},
      {SearchField::kCall, "W9A?B", {"W9ABB"}},
      {SearchField::kCall, "W9AB", {"W9AB"}},
      {SearchField::kCall, "K5?F", {"K5GF"}},
      {SearchField::kCall, "W9ABZ", {}},
      {SearchField::kCall, "*AMQ", {"W1AMQ", "W2AMQ"}},
      {SearchField::kName, "PAT", {"N0RS", "W9AB"}},
      {SearchField::kName, "MAXIMILIANUS-THEODORUS", {"W1AMQ"}},
      {SearchField::kName, "NOBODY", {}},
      {SearchField::kQth, "ST LOUIS", {"K1ABZ", "N0RS"}},
      {SearchField::kQth, "LOUIS", {"K1ABZ", "N0RS"}},
      {SearchField::kQth, "ST DALLAS", {}},
      {SearchField::kZip, "61602", {"N0RS", "W9ABB"}},
      {SearchField::kHome, "N9XX", {"N0RS", "W9AB", "W9ABB"}},
  };
  for (const Case& c : cases) {
    uint64_t total = 0;
    EXPECT_EQ(Calls(c.field, c.value, 25, &total), c.calls) << c.value;
    EXPECT_EQ(total, c.calls.size()) << c.value;
  }
}

TEST_F(SearchIndexTest, CountsEveryMatchAndChecksFilesChangedSinceTheBuild) {
  // One record in each of 26 files, K1ABA in 1A.WP to K1ABZ in 1Z.WP, all with the same zip, so
  // that a record lost later lowers the total by exactly one.
  for (char last = 'A'; last <= 'Z'; ++last)
    File(std::string("1") + last + ".WP", std::string("C~K1AB") + last + " N~Sam Z~02134 L~Boston, MA\r\n");
  Index();
  uint64_t total = 0;
  EXPECT_EQ(Calls(SearchField::kZip, "02134", 3, &total), (std::vector<std::string>{"K1ABA", "K1ABB", "K1ABC"}));
  EXPECT_EQ(total, 26u);
  {
    WpSearch search(run);
    EXPECT_TRUE(search.unknown_files().empty());
    EXPECT_EQ(search.IndexDate(), "01-01-2027 00:00 UTC");
  }

  // A record taken out by hand, a file removed and one added: the removed
  // records are no longer shown, the added one is not known yet.
  t.memory_files.SetFile("WP\\1A.WP", "C~W1AA N~Ann Z~02134 L~Boston, MA\r\n");
  t.memory_files.Remove("WP\\1B.WP");
  t.memory_files.SetFile("WP\\5Q.WP", "C~K1ANQ N~Sam Z~02134 L~Boston, MA\r\n");
  EXPECT_EQ(Calls(SearchField::kZip, "02134", 3, &total), (std::vector<std::string>{"K1ABC", "K1ABD", "K1ABE"}));
  // 26 less K1ABA, gone from 1A.WP, and K1ABB, gone with 1B.WP. W1AA and K1ANQ have the zip too
  // but are not counted, as the index does not hold them.
  EXPECT_EQ(total, 24u);
  EXPECT_EQ(Calls(SearchField::kCall, "K1AB*", 1, &total), (std::vector<std::string>{"K1ABC"}));
  EXPECT_EQ(total, 24u);
  // A record changed by hand is shown as it is now, where it still matches.
  t.memory_files.SetFile("WP\\1C.WP", "C~K1ABC N~Sam Z~99999 L~Boston, MA\r\n");
  // The new text of 1C.WP is as long as the old one, so its size alone does not give the change
  // away. K1ABC now has another zip and drops out, which leaves 23.
  EXPECT_EQ(Calls(SearchField::kZip, "02134", 1, &total), (std::vector<std::string>{"K1ABD"}));
  EXPECT_EQ(total, 23u);
  WpSearch search(run);
  EXPECT_EQ(search.unknown_files(), (std::vector<std::string>{"1A.WP", "1C.WP", "5Q.WP"}));
}

TEST_F(SearchIndexTest, AnIndexThatDoesNotHoldTogetherIsNeverReadOutOfBounds) {
  File("1B.WP", "C~W9AB Q~N9XX N~Pat L~Chicago, IL\r\nC~W9ABB Q~N9XX.IL N~Bob Z~61602 L~Peoria, IL\r\n");
  File("7S.WP", "C~N0RS Q~N9XX N~Pat Z~61602 L~New Salem, IL\r\n");
  const std::string good = Index();
  const SearchQuery queries[] = {{SearchField::kCall, "W9AB*"},
                                 {SearchField::kName, "PAT"},
                                 {SearchField::kQth, "NEW SALEM"},
                                 {SearchField::kHome, "N9XX"}};
  // Puts the bytes in place of the index and runs the four queries on it; false when the search
  // refuses the index outright. An index it accepts may give wrong matches, but Find must keep to
  // its limit or throw.
  auto probe = [&](const std::string& bytes) {
    t.memory_files.SetFile("WP\\SEARCH.IDX", bytes);
    WpSearch search(run);
    if (!search.usable()) return false;
    for (const SearchQuery& query : queries) {
      SearchFound found;
      try {
        search.Find(query, 2, found);
      } catch (const KveldorError& e) {
        // The one error a damaged index may raise during a search; an exception of another type or
        // number fails the test.
        EXPECT_EQ(e.number(), err::kBadRecordNumber);
        continue;
      }
      EXPECT_LE(found.shown.size(), 2u);
      EXPECT_GE(found.total, found.shown.size());
    }
    return true;
  };
  EXPECT_TRUE(probe(good));
  // An index shorter than the header must be refused. For a longer cut either answer of probe will
  // do, as the checks inside it are what counts.
  for (size_t cut = 0; cut < good.size(); ++cut)
    if (cut < search_index::kHeaderSize) EXPECT_FALSE(probe(good.substr(0, cut))) << cut;
    else probe(good.substr(0, cut));
  // One byte at a time is changed, the rest staying good. The result is not checked, since the
  // change may do no harm or the byte may have had that value already.
  for (size_t at = 0; at < good.size(); ++at)
    for (unsigned char value : {0x00, 0x7F, 0xFF}) {
      std::string bad = good;
      bad[at] = static_cast<char>(value);
      probe(bad);
    }
}

TEST(WriteWpIndexTest, LeavesTheOldIndexOrTheNewOneWhateverFails) {
  test_files::ScratchDirectory dir("wp-index");
  ASSERT_FALSE(dir.path().empty());
  dir.Write("WP/1B.WP", "C~W9AB Q~N9XX N~Pat L~Chicago, IL\r\n");
  // The path differs from the directory WP in case and separator, and the index must still land in
  // WP/SEARCH.IDX.
  const WpStoreSettings settings{dir.path(), "wp\\", "-"};
  tools::RealToolFiles real;
  WpIndexReport report;
  std::string error;
  ASSERT_TRUE(BuildWpIndex(settings, real, kBuilt, report, error)) << error;
  EXPECT_EQ(report.records, 1);
  const std::string old_index = dir.Read("WP/SEARCH.IDX");
  dir.Write("WP/7S.WP", "C~N0RS Q~N9XX N~Pat Z~61602 L~New Salem, IL\r\n");
  ASSERT_TRUE(BuildWpIndex(settings, real, kBuilt, report, error)) << error;
  EXPECT_EQ(report.records, 2);
  const std::string new_index = dir.Read("WP/SEARCH.IDX");
  ASSERT_NE(old_index, new_index);

  // Each round starts from the old index and fails a later file operation. Once n is past the last
  // operation no fault fires, and that undisturbed round ends the loop.
  for (int n = 1;; ++n) {
    dir.Write("WP/SEARCH.IDX", old_index);
    tools::FaultyToolFiles faulty(real);
    faulty.FailAt(n, ENOSPC);
    WpIndexReport r;
    std::string e;
    const bool done = BuildWpIndex(settings, faulty, kBuilt, r, e);
    const std::string left = dir.Read("WP/SEARCH.IDX");
    EXPECT_TRUE(left == old_index || left == new_index) << n;
    // A build may succeed although a fault fired, but then the new index must be in place; a
    // failed one must say why.
    if (done) EXPECT_EQ(left, new_index) << n;
    else EXPECT_FALSE(e.empty()) << n;
    EXPECT_FALSE(std::filesystem::exists(dir.File("WP/SEARCH.IDX.new"))) << n;
    if (!faulty.fired()) break;
  }
}

}  // namespace
}  // namespace kveldor::wp
