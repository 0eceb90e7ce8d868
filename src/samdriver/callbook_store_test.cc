// Changes to a callbook file: each one a new file renamed over the old, so a
// reader is never waited for and a failure or a kill leaves a whole callbook;
// a callbook left with the journal of a change cut short opens as it was.
#include "samdriver/callbook_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "samdriver/callbook_replacement.h"
#include "tests/support/test_files.h"

namespace kveldor {
namespace {

namespace fs = std::filesystem;

CallbookRecord Record(const std::string& call, const std::string& first_name) {
  CallbookRecord r;
  r.call = call;
  r.licence_class = "T";
  r.last_name = "SMITH";
  r.first_name = first_name;
  r.street = "12 ELM ST";
  r.city = "SPRINGFIELD";
  r.state = "IL";
  r.zip = "62701";
  r.birth_year = 50;
  r.birth_day = 71;
  return r;
}

std::string FirstName(const std::string& db, const std::string& call) {
  CallbookReader reader;
  if (!reader.Open(db)) return "(does not open: " + reader.failure() + ")";
  const std::optional<CallbookRecord> record = reader.FindRecord(call);
  return record ? record->first_name : "(not held)";
}

std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

class CallbookStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CallbookWriter::Create(db);
    CallbookWriter writer(db);
    writer.ReplaceRecords({Record("N0CALL", "MARY"), Record("K1ABC", "NORA")});
    writer.ReplaceCrossReference({{"WB6OLD", "N0CALL"}});
    writer.ReplaceCounties({{"62701", "Sangamon"}});
    writer.SetEdition(" Test 2026 ");
  }
  test_files::ScratchDirectory scratch{"callbook_store"};
  const std::string dir = scratch.path(), db = dir + "/CALLBOOK.DB";
};

TEST_F(CallbookStoreTest, EachChangeKeepsTheOtherPartsAndNeverWaitsForAReader) {
  CallbookReader old_reader;
  ASSERT_TRUE(old_reader.Open(db));
  ASSERT_TRUE(old_reader.FindRecord("N0CALL"));  // holds its read lock from here on
  // Run as root, a change keeps the owner of another user's callbook.
  if (geteuid() == 0) {
    ASSERT_EQ(chown(db.c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(chmod(db.c_str(), 0640), 0);
  struct stat before;
  ASSERT_EQ(stat(db.c_str(), &before), 0);

  const auto started = std::chrono::steady_clock::now();
  CallbookWriter writer(db);
  writer.ReplaceRecords({Record("N0CALL", "MARIE")});
  writer.SetCapabilities(12);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << "a change waited for the reader";

  struct stat after;
  ASSERT_EQ(stat(db.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "the change was made in place";
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  // The open reader still reads the callbook it opened, whole.
  const std::optional<CallbookRecord> record = old_reader.FindRecord("N0CALL");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->first_name, "MARY");
  EXPECT_TRUE(old_reader.FindRecord("K1ABC"));

  CallbookReader reader;
  ASSERT_TRUE(reader.Open(db)) << reader.failure();
  EXPECT_EQ(FirstName(db, "N0CALL"), "MARIE");
  EXPECT_EQ(FirstName(db, "K1ABC"), "(not held)");
  EXPECT_EQ(reader.FindNewCall("WB6OLD"), "N0CALL");
  EXPECT_EQ(reader.FindOldCall("N0CALL"), "WB6OLD");
  EXPECT_EQ(reader.FindCounty("62701"), "Sangamon");
  EXPECT_EQ(reader.edition(), " Test 2026 ");
  EXPECT_EQ(reader.capabilities(), 12);
  EXPECT_EQ(Names(dir), (std::set<std::string>{"CALLBOOK.DB", "CALLBOOK.DB.lock"}));
}

TEST_F(CallbookStoreTest, KeysNotHeldAndAReaderThatDidNotOpenFindNothing) {
  CallbookReader reader;
  ASSERT_TRUE(reader.Open(db)) << reader.failure();
  CallbookReader not_open;
  EXPECT_FALSE(not_open.Open(dir + "/missing.db"));
  for (CallbookReader* r : {&reader, &not_open}) {
    EXPECT_FALSE(r->FindRecord("K9ZZZ"));
    EXPECT_FALSE(r->FindNewCall("N0CALL"));  // a call replaced by none
    EXPECT_FALSE(r->FindOldCall("WB6OLD"));  // an old call has no older one
    EXPECT_FALSE(r->FindCounty("99999"));
  }
  EXPECT_FALSE(not_open.FindRecord("N0CALL"));
  EXPECT_FALSE(not_open.FindCounty("62701"));
}

TEST_F(CallbookStoreTest, AFailedChangeLeavesTheFileAsItWas) {
  const std::string before = test_files::ReadFile(db);
  CallbookWriter writer(db);
  EXPECT_THROW(writer.ReplaceRecords({Record("K9AAA", "ANN"), Record("K9AAA", "BOB")}), CallbookError);
  EXPECT_THROW(writer.ReplaceCrossReference({{"K9AAA", "K9AAA"}}), CallbookError);
  EXPECT_THROW(writer.SetEdition("twelve chars"), CallbookError);
  EXPECT_THROW(CallbookWriter::Create(db), CallbookError);
  EXPECT_EQ(test_files::ReadFile(db), before);
  EXPECT_EQ(Names(dir), (std::set<std::string>{"CALLBOOK.DB", "CALLBOOK.DB.lock"}));
  EXPECT_THROW(CallbookWriter(dir + "/missing.db"), CallbookError);
  EXPECT_FALSE(fs::exists(dir + "/missing.db"));
}

TEST_F(CallbookStoreTest, TheNextChangeRemovesWhatAKilledOneLeft) {
  const std::vector<std::string> left = {"CALLBOOK.DB.new-a1B2c3", "CALLBOOK.DB.new-zzzzzz-journal"};
  const std::vector<std::string> others = {"CALLBOOK.DB.new-a1B2c3d", "CALLBOOK.DB.newer", "OTHER.DB.new-a1B2c3",
                                           "CALLBOOK.DB.new-"};
  for (const auto& names : {left, others})
    for (const std::string& name : names) test_files::WriteFile(dir + "/" + name, "unfinished");
  CallbookWriter(db).SetCapabilities(8);
  std::set<std::string> expected{"CALLBOOK.DB", "CALLBOOK.DB.lock"};
  expected.insert(others.begin(), others.end());
  EXPECT_EQ(Names(dir), expected);
  EXPECT_EQ(FirstName(db, "N0CALL"), "MARY");
}

// What a change made in place by another program and killed half-way leaves
// at cut: the file holding part of the change, its journal what it
// overwrote. Taken as a copy of db and its journal while the change is on.
void LeaveACutChange(const std::string& db, const std::string& cut) {
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  // A cache of a few pages spills the change into the file before commit.
  ASSERT_EQ(sqlite3_exec(handle, "PRAGMA cache_size = 2; BEGIN; DELETE FROM licence;", nullptr, nullptr, nullptr),
            SQLITE_OK);
  for (int i = 0; i < 2000; ++i) {
    const std::string row = "INSERT INTO licence VALUES ('X" + std::to_string(i) +
                            "', 'T', 'LONG LAST NAME HERE', 'FIRST', '', 'A STREET THAT IS QUITE LONG', 'CITY', "
                            "'ST', '12345', 0, 0, 0, 0, 0, 0, 0, 'local', '', 1)";
    ASSERT_EQ(sqlite3_exec(handle, row.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  }
  test_files::WriteFile(cut, test_files::ReadFile(db));
  test_files::WriteFile(cut + "-journal", test_files::ReadFile(db + "-journal"));
  sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(handle);
}

TEST_F(CallbookStoreTest, ACallbookLeftWithTheJournalOfACutChangeOpensAsItWas) {
  const std::string cut = dir + "/CUT.DB";
  LeaveACutChange(db, cut);
  ASSERT_GT(fs::file_size(cut + "-journal"), 0u);
  {
    // Read-only, SQLite refuses the file as it is.
    sqlite3* plain = nullptr;
    sqlite3_open_v2(cut.c_str(), &plain, SQLITE_OPEN_READONLY, nullptr);
    EXPECT_NE(sqlite3_exec(plain, "SELECT count(*) FROM licence", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(plain);
  }
  EXPECT_EQ(FirstName(cut, "N0CALL"), "MARY");
  EXPECT_EQ(FirstName(cut, "X5"), "(not held)");
  EXPECT_FALSE(fs::exists(cut + "-journal"));

  // A change builds on the callbook as it was, too.
  LeaveACutChange(db, cut);
  CallbookWriter(cut).SetCapabilities(4);
  EXPECT_EQ(FirstName(cut, "K1ABC"), "NORA");
  EXPECT_FALSE(fs::exists(cut + "-journal"));
}

TEST_F(CallbookStoreTest, WithoutWriteAccessACutChangeIsRolledBackInACopy) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as a user without write access needs root";
  // Root that may not change its user (a container without CAP_SETUID) cannot set the case up.
  const bool can_act = setegid(65534) == 0 && seteuid(65534) == 0;
  ASSERT_TRUE(seteuid(0) == 0 && setegid(0) == 0);
  if (!can_act) {
    if (std::getenv("KVELDOR_REQUIRE_ROOT"))
      FAIL() << "root cannot act as uid 65534 here, and KVELDOR_REQUIRE_ROOT is set";
    GTEST_SKIP() << "root cannot act as uid 65534 here";
  }
  const std::string cut = dir + "/CUT.DB", tmp = dir + "/tmp";
  LeaveACutChange(db, cut);
  const auto readable = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
  fs::permissions(cut, readable);
  fs::permissions(cut + "-journal", readable);
  fs::create_directory(tmp);
  fs::permissions(tmp, fs::perms::all);
  fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                           fs::perms::others_exec);
  const char* old_tmpdir = std::getenv("TMPDIR");
  const std::string kept_tmpdir = old_tmpdir ? old_tmpdir : "";
  setenv("TMPDIR", tmp.c_str(), 1);

  bool opened = false;
  std::optional<CallbookRecord> record;
  std::string notice, failure;
  {
    // As nobody, who may read the callbook and its journal but not write them.
    struct AsNobody {
      AsNobody() : ok(setegid(65534) == 0 && seteuid(65534) == 0) {}
      ~AsNobody() { [[maybe_unused]] const bool back = seteuid(0) == 0 && setegid(0) == 0; }
      bool ok;
    } as_nobody;
    ASSERT_TRUE(as_nobody.ok);
    CallbookReader reader;
    opened = reader.Open(cut);
    if (opened) record = reader.FindRecord("N0CALL");
    notice = reader.notice();
    failure = reader.failure();
  }
  ASSERT_EQ(geteuid(), 0u);
  if (old_tmpdir) {
    setenv("TMPDIR", kept_tmpdir.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  EXPECT_TRUE(opened) << failure;
  ASSERT_TRUE(record);
  EXPECT_EQ(record->first_name, "MARY");
  EXPECT_NE(notice.find(cut + "-journal"), std::string::npos) << notice;
  EXPECT_TRUE(fs::exists(cut + "-journal")) << "the journal waits for a user who may write";
  EXPECT_TRUE(fs::is_empty(tmp)) << "the copy is gone";
  // With write access, the next open repairs the file itself.
  EXPECT_EQ(FirstName(cut, "N0CALL"), "MARY");
  EXPECT_FALSE(fs::exists(cut + "-journal"));
}

}  // namespace
}  // namespace kveldor
