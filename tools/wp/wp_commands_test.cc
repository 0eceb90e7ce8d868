/*
 * Runs the white pages commands on a scratch directory with a set clock and checks what they leave
 * behind: printed output, record lines and the audit log. A test fills the store through Import,
 * calls a command through Run, then reads out, Record and Audit. Files, locks and remembered
 * deletions carry over between commands inside a test, so the order of steps matters, while out
 * holds just the last command's text. Time moves only when a test adds to tool.now.
 */
#include "tools/wp/wp_commands.h"

#include <gtest/gtest.h>

#include <functional>

#include <cstdio>

#include "tests/support/test_files.h"
#include "tools/wp/wp_audit.h"
#include "tools/wp/wp_index.h"
#include "tools/wp/wp_state.h"

namespace kveldor::wp {
namespace {

// 2027-01-03 12:00:00 UTC.
constexpr int64_t kNow = 1798977600;
constexpr int64_t kDay = 86400;

// The home is the same for each entry, which makes Q2BBS a BBS name to the import. number is the
// input line that reports name; at 0 they leave it out.
WpEntry Entry(const std::string& call, const std::string& date, char type, const std::string& name, long number = 0) {
  WpEntry e;
  e.call = call;
  e.date = date;
  e.type = type;
  e.home = "Q2BBS.WI.USA.NA";
  e.name = name;
  e.number = number;
  return e;
}

class WpCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path().empty());
    // The store sits under WP/, where Audit and the tests look for its files. That directory is
    // not made here, and a command with nothing to write must not make it either.
    tool.store = {dir.path(), "WP/", "-"};
    tool.own_names = {"Q1BBS", "WPSRV"};
    tool.files = &files;
    tool.now = kNow;
  }

  // Runs a command with its output caught in out.
  template <typename Command>
  ExitStatus Run(Command command) {
    // A memory stream's buffer and size are sure to be current only after a flush or close, so
    // fclose comes before out.assign, and the buffer is then ours to free. out and err share the
    // stream, which keeps messages in the order printed. It is closed on return, so call each
    // command through Run, which opens a new one.
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* stream = open_memstream(&buffer, &size);
    tool.out = stream;
    tool.err = stream;
    const ExitStatus status = command();
    std::fclose(stream);
    out.assign(buffer, size);
    std::free(buffer);
    return status;
  }
  ExitStatus Import(std::vector<WpEntry> entries) {
    return Run([&] { return ImportEntries(tool, {"updates", "line"}, entries, {}); });
  }
  std::string Record(const std::string& call) {
    std::string name;
    EXPECT_TRUE(WpFileOf(tool.store, call, name));
    const std::string text = dir.Read(name);
    // The blank after the call keeps W9AB from matching W9ABC's line. The result stops before the
    // newline but keeps the carriage return, so a whole-record comparison ends in \r. Without such
    // a line it is empty, the tests' sign that a record is gone.
    const size_t at = text.find("C~" + call + " ");
    return at == std::string::npos ? "" : text.substr(at, text.find('\n', at) - at);
  }
  std::string Audit() { return dir.Read(std::string("WP/") + kAuditFileName); }

  test_files::ScratchDirectory dir{"wpcommands"};
  tools::RealToolFiles files;
  WpTool tool;
  std::string out;
};

TEST_F(WpCommandsTest, AnImportRefusesJunkAndLogsEveryChange) {
  // Q2BBS is not among own_names; it is refused because the entries name it as their home BBS.
  // W9ABD is dated 29 days ahead of the clock, past the one day allowed.
  ASSERT_EQ(Import({Entry("W9ABC", "270101", 'U', "Pat", 3), Entry("Q2BBS", "270101", 'I', "", 4),
                    Entry("W9ABD", "270201", 'U', "Lee", 5), Entry("K5XY", "270101", 'G', "Al", 6)}),
            ExitStatus::kDone);
  EXPECT_NE(out.find("2 refused, not applied:\n"
                     "  line 4: Q2BBS: Q2BBS is the name of a BBS, not a user (bbs-name)\n"
                     "  line 5: W9ABD: dated 270201, more than a day ahead (future-date)\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("2 new, 0 changed"), std::string::npos) << out;
  EXPECT_EQ(Audit(),
            "2027-01-03 12:00:00 Q2BBS refused bbs-name updates line 4: Q2BBS is the name of a BBS, not a user\n"
            "2027-01-03 12:00:00 W9ABD refused future-date updates line 5: dated 270201, more than a day ahead\n"
            "2027-01-03 12:00:00 W9ABC imported from updates line 3\n"
            "2027-01-03 12:00:00 K5XY imported from updates line 6\n");
  // The home BBS of a record on file is a BBS in later imports too.
  ASSERT_EQ(Import({Entry("Q2BBS", "270101", 'I', "", 1)}), ExitStatus::kDone);
  EXPECT_NE(out.find("line 1: Q2BBS: Q2BBS is the name of a BBS, not a user (bbs-name)"), std::string::npos) << out;
  // A newer entry changes a record; the same one again changes nothing and logs nothing.
  tool.now += kDay;
  ASSERT_EQ(Import({Entry("W9ABC", "270102", 'U', "Patty", 9)}), ExitStatus::kDone);
  ASSERT_EQ(Import({Entry("W9ABC", "270102", 'U', "Patty", 9)}), ExitStatus::kDone);
  EXPECT_NE(out.find("0 new, 0 changed, 1 unchanged"), std::string::npos) << out;
  const std::string audit = Audit();
  // Starting two characters before the end skips the log's final newline, so rfind stops at the
  // one before the last line. That line being the change shows that the repeated import logged
  // nothing after it.
  EXPECT_EQ(audit.substr(audit.rfind('\n', audit.size() - 2) + 1),
            "2027-01-04 12:00:00 W9ABC changed from updates line 9\n");
}

TEST_F(WpCommandsTest, ADeletionKeepsTheCallOutUntilUndoneOrItsPeriodEnds) {
  const std::vector<WpEntry> nightly = {Entry("W9ABC", "270101", 'U', "Pat"), Entry("K5XY", "270101", 'U', "Al")};
  ASSERT_EQ(Import(nightly), ExitStatus::kDone);
  // Lower case and an SSID still remove W9ABC, so the call is brought to the form on file first.
  ASSERT_EQ(Run([&] { return DeleteCall(tool, "w9abc-5", 0); }), ExitStatus::kDone) << out;
  EXPECT_EQ(Record("W9ABC"), "");
  ASSERT_EQ(Import(nightly), ExitStatus::kDone);
  EXPECT_NE(out.find("W9ABC: deleted (sysop) until undone (deleted)"), std::string::npos) << out;
  EXPECT_EQ(Record("W9ABC"), "");
  EXPECT_NE(Record("K5XY"), "");
  ASSERT_EQ(Run([&] { return UndeleteCall(tool, "W9ABC"); }), ExitStatus::kDone);
  ASSERT_EQ(Import(nightly), ExitStatus::kDone);
  EXPECT_NE(Record("W9ABC"), "");

  // For a period: kept out up to its end, taken in again after it.
  ASSERT_EQ(Run([&] { return DeleteCall(tool, "K5XY", 7); }), ExitStatus::kDone);
  // The period ends seven days after the deletion, to the second: one second earlier the import is
  // still refused, at that second it is taken.
  tool.now += 7 * kDay - 1;
  ASSERT_EQ(Import(nightly), ExitStatus::kDone);
  EXPECT_EQ(Record("K5XY"), "");
  tool.now += 1;
  ASSERT_EQ(Import(nightly), ExitStatus::kDone);
  EXPECT_NE(Record("K5XY"), "");
  // A user's own opt-out is the same remembered deletion, with its source.
  ASSERT_EQ(Run([&] { return DeleteCall(tool, "W9ABC", 0, "opt-out", "asked by mail"); }), ExitStatus::kDone);
  ASSERT_EQ(Import(nightly), ExitStatus::kDone);
  EXPECT_NE(out.find("W9ABC: deleted (opt-out) until undone (deleted)"), std::string::npos) << out;
  ASSERT_EQ(Run([&] { return ShowCall(tool, "W9ABC"); }), ExitStatus::kDone);
  EXPECT_NE(out.find("deleted (opt-out) on 2027-01-10 12:00:00, kept out until undone: asked by mail"),
            std::string::npos)
      << out;
  const std::string audit = Audit();
  // Each piece starts at the blank after the timestamp, so the checks do not depend on the time.
  // The refusal reads "updates: " with no line, since these entries carry number 0.
  for (const char* line : {" W9ABC deleted opt-out, kept out until undone: asked by mail\n",
                           " W9ABC deleted sysop, kept out until undone\n", " W9ABC refused deleted updates: ",
                           " W9ABC undeleted sysop\n", " K5XY deleted sysop, kept out until 2027-01-10\n"})
    EXPECT_NE(audit.find(line), std::string::npos) << line << "\n" << audit;
}

TEST_F(WpCommandsTest, TheRemovalQueueDeletesEachCallAndKeepsItOut) {
  const std::vector<WpEntry> nightly = {Entry("W9ABC", "270101", 'U', "Pat"), Entry("K5XY", "270101", 'U', "Al"),
                                        Entry("N0CALL", "270101", 'U', "Lee")};
  ASSERT_EQ(Import(nightly), ExitStatus::kDone);
  // Nothing queued: nothing to do, nothing made.
  ASSERT_EQ(Run([&] { return ApplyOptOuts(tool); }), ExitStatus::kDone) << out;
  EXPECT_EQ(out, "");
  EXPECT_FALSE(std::filesystem::exists(dir.File("WP/OPTOUT.TAKEN")));
  // A run killed after taking the queue aside left OPTOUT.TAKEN: it goes first,
  // and the queue the server began meanwhile is taken at the next run.
  dir.Write("WP/OPTOUT.TAKEN",
            "W9ABC 12-22-2026 13:45:00 SP WPSRV < W9ABC-7 $1_Q1BBS\r\n"
            "../x 12-22-2026 13:45:00 SP WPSRV < ../x $2_Q1BBS\r\n"
            "W1AW 12-2\r\n"
            "K5XY 12-22-2026 13:46:00 SP WPSRV < K5XY $3_Q1BBS\r\n"
            "N0CALL 12-22-2026 13:4");  // torn: never ended
  dir.Write("WP/OPTOUT.Q", "N0CALL 12-22-2026 13:50:00 SP WPSRV < N0CALL $4_Q1BBS\r\n");
  ASSERT_EQ(Run([&] { return ApplyOptOuts(tool); }), ExitStatus::kDone) << out;
  EXPECT_EQ(out,
            "K5XY deleted at its own request; kept out of every import (undelete K5XY to let it in again)\n"
            "W9ABC deleted at its own request; kept out of every import (undelete W9ABC to let it in again)\n");
  EXPECT_EQ(Record("W9ABC"), "");
  EXPECT_EQ(Record("K5XY"), "");
  EXPECT_NE(Record("N0CALL"), "");
  EXPECT_FALSE(std::filesystem::exists(dir.File("WP/OPTOUT.TAKEN")));
  // The waiting queue must be byte for byte as it was: a run that finds OPTOUT.TAKEN applies just
  // that, and N0CALL's request waits for the next.
  EXPECT_EQ(dir.Read("WP/OPTOUT.Q"), "N0CALL 12-22-2026 13:50:00 SP WPSRV < N0CALL $4_Q1BBS\r\n");
  ASSERT_EQ(Run([&] { return ApplyOptOuts(tool); }), ExitStatus::kDone) << out;
  EXPECT_EQ(Record("N0CALL"), "");
  EXPECT_FALSE(std::filesystem::exists(dir.File("WP/OPTOUT.Q")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("WP/OPTOUT.TAKEN")));

  // No import brings them back; undelete lets one in again.
  ASSERT_EQ(Import(nightly), ExitStatus::kDone);
  EXPECT_NE(out.find("W9ABC: deleted (opt-out) until undone (deleted)"), std::string::npos) << out;
  EXPECT_EQ(Record("W9ABC"), "");
  EXPECT_EQ(Record("N0CALL"), "");
  ASSERT_EQ(Run([&] { return ShowCall(tool, "K5XY"); }), ExitStatus::kDone);
  // The reason kept with the deletion is put together from the queue line: its date and time, then
  // the rest.
  EXPECT_NE(out.find("deleted (opt-out) on 2027-01-03 12:00:00, kept out until undone: asked by mail "
                     "12-22-2026 13:46:00: SP WPSRV < K5XY $3_Q1BBS"),
            std::string::npos)
      << out;
  ASSERT_EQ(Run([&] { return UndeleteCall(tool, "K5XY"); }), ExitStatus::kDone);
  ASSERT_EQ(Import(nightly), ExitStatus::kDone);
  EXPECT_NE(Record("K5XY"), "");
  EXPECT_EQ(Record("W9ABC"), "");
  const std::string audit = Audit();
  for (const char* line :
       {" W9ABC deleted opt-out, kept out until undone\n", " K5XY deleted opt-out, kept out until undone\n",
        " N0CALL deleted opt-out, kept out until undone\n", " - refused 2 unreadable line(s) of the removal queue\n",
        " K5XY undeleted sysop\n"})
    EXPECT_NE(audit.find(line), std::string::npos) << line << "\n" << audit;
}

TEST_F(WpCommandsTest, ASearchIndexFollowsTheFilesARunWrites) {
  const std::string index = "WP/SEARCH.IDX";
  ASSERT_EQ(Import({Entry("W9ABC", "270101", 'U', "Pat")}), ExitStatus::kDone);
  EXPECT_FALSE(std::filesystem::exists(dir.File(index))) << "no index is made where there was none";
  EXPECT_EQ(out.find("rebuilt"), std::string::npos) << out;
  WpIndexReport report;
  std::string error;
  ASSERT_TRUE(BuildWpIndex(tool.store, files, kNow - kDay, report, error)) << error;
  const std::string first = dir.Read(index);
  // The same entry again writes no file: the index stays as it was.
  ASSERT_EQ(Import({Entry("W9ABC", "270101", 'U', "Pat")}), ExitStatus::kDone);
  EXPECT_EQ(out.find("rebuilt"), std::string::npos) << out;
  EXPECT_EQ(dir.Read(index), first);
  // A written file: the index is built afresh, as the index command would.
  auto fresh = [&] {
    WpIndexReport r;
    std::string e;
    // tool.now stays at kNow throughout this test, so a command's rebuild and this one are made
    // for the same time and can be compared byte for byte.
    EXPECT_TRUE(BuildWpIndex(tool.store, files, kNow, r, e)) << e;
    return dir.Read(index);
  };
  ASSERT_EQ(Import({Entry("K5XY", "270101", 'U', "Al")}), ExitStatus::kDone);
  EXPECT_NE(out.find("SEARCH.IDX rebuilt: 2 records from 2 files\n"), std::string::npos) << out;
  // Read this before calling fresh, which writes over the same file.
  std::string written = dir.Read(index);
  EXPECT_NE(written, first);
  EXPECT_EQ(written, fresh());
  // So does a removal by mail.
  const std::string before = dir.Read(index);
  dir.Write("WP/OPTOUT.Q", "K5XY 12-22-2026 13:45:00 SP WPSRV < K5XY $1_Q1BBS\r\n");
  ASSERT_EQ(Run([&] { return ApplyOptOuts(tool); }), ExitStatus::kDone) << out;
  EXPECT_NE(out.find("SEARCH.IDX rebuilt: 1 record from"), std::string::npos) << out;
  written = dir.Read(index);
  EXPECT_NE(written, before);
  EXPECT_EQ(written, fresh());
  // And so do the sysop's own edits, each of which writes a file.
  ASSERT_EQ(Import({Entry("W9OLD", "250101", 'G', "Old"), Entry("N0CALL", "270101", 'U', "Lee")}), ExitStatus::kDone);
  // The order matters, as each edit must change the index: set renames N0CALL, delete then removes
  // it, and expire still has W9OLD to take, type G and 732 days old against a limit of 90.
  const std::pair<const char*, std::function<ExitStatus()>> edits[] = {
      {"set", [&] { return SetCall(tool, "N0CALL", {"N=Leland"}); }},
      {"delete", [&] { return DeleteCall(tool, "N0CALL", 0); }},
      {"expire", [&] { return Expire(tool, ExpiryPeriods{}, false); }},
  };
  for (const auto& [label, edit] : edits) {
    SCOPED_TRACE(label);
    const std::string was = dir.Read(index);
    ASSERT_EQ(Run(edit), ExitStatus::kDone) << out;
    EXPECT_NE(out.find("SEARCH.IDX rebuilt: "), std::string::npos) << out;
    written = dir.Read(index);
    EXPECT_NE(written, was);
    EXPECT_EQ(written, fresh());
  }
}

TEST_F(WpCommandsTest, ASysopsEntryIsLockedAgainstImportsAndExpiry) {
  ASSERT_EQ(Import({Entry("W9ABC", "260101", 'G', "Pat")}), ExitStatus::kDone);
  ASSERT_EQ(Run([&] {
              return SetCall(tool, "W9ABC", {"N=Patricia", "qth=Madison, WI", "zip=53703"});
            }),
            ExitStatus::kDone)
      << out;
  // The home stays as imported, while set gives the record type U and today's date along with the
  // three new fields.
  EXPECT_EQ(Record("W9ABC"), "C~W9ABC Q~Q2BBS.WI.USA.NA O~270103 T~U N~Patricia Z~53703 L~Madison, WI\r");
  ASSERT_EQ(Import({Entry("W9ABC", "270103", 'U', "Bob")}), ExitStatus::kDone);
  EXPECT_NE(out.find("locked by the sysop (locked)"), std::string::npos) << out;
  EXPECT_NE(Record("W9ABC").find("N~Patricia"), std::string::npos);
  // 1000 days is well past the 365 for type U, so only the lock keeps the record. The clock now
  // reads 2029-09-29, so the entry dated 290901 below is newer than the record and not in the
  // future: once unlocked, it goes in.
  tool.now += 1000 * kDay;
  ASSERT_EQ(Run([&] { return Expire(tool, {}, false); }), ExitStatus::kDone);
  EXPECT_NE(Record("W9ABC").find("N~Patricia"), std::string::npos);

  ASSERT_EQ(Run([&] { return ShowCall(tool, "W9ABC"); }), ExitStatus::kDone);
  EXPECT_NE(out.find("  name     Patricia\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  type     U (user entered)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("locked by the sysop since 2027-01-03 12:00:00"), std::string::npos) << out;

  ASSERT_EQ(Run([&] { return UnlockCall(tool, "W9ABC"); }), ExitStatus::kDone);
  ASSERT_EQ(Import({Entry("W9ABC", "290901", 'U', "Bob")}), ExitStatus::kDone);
  EXPECT_NE(Record("W9ABC").find("N~Bob"), std::string::npos) << out;

  // Values a record cannot hold are refused before anything is written.
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"N=Two words"}, {"N=Bartholomew12"}, {"X=1"}, {"name"}, {"home=Q2/BBS"}, {"L=" + std::string(31, 'x')}})
    EXPECT_EQ(Run([&] { return SetCall(tool, "W9ABC", bad); }), ExitStatus::kUsage) << bad[0];
  EXPECT_EQ(Run([&] { return SetCall(tool, "W9ABC?", {"N=Al"}); }), ExitStatus::kUsage);
  EXPECT_NE(Record("W9ABC").find("N~Bob"), std::string::npos);
}

TEST_F(WpCommandsTest, BlockPatternsKeepCallsOut) {
  // Typed in lower case, the pattern is kept and shown as K5*, the form that undoes it below.
  ASSERT_EQ(Run([&] { return BlockPattern(tool, "k5*"); }), ExitStatus::kDone);
  ASSERT_EQ(Import({Entry("K5XY", "270101", 'U', "Al", 1), Entry("W5XY", "270101", 'U', "Al", 2)}), ExitStatus::kDone);
  EXPECT_NE(out.find("line 1: K5XY: blocked by the pattern K5* (blocked)"), std::string::npos) << out;
  EXPECT_EQ(Record("K5XY"), "");
  EXPECT_EQ(Run([&] { return BlockPattern(tool, "K5/"); }), ExitStatus::kUsage);
  ASSERT_EQ(Run([&] { return UnblockPattern(tool, "K5*"); }), ExitStatus::kDone);
  ASSERT_EQ(Import({Entry("K5XY", "270101", 'U', "Al", 1)}), ExitStatus::kDone);
  EXPECT_NE(Record("K5XY"), "");
}

TEST_F(WpCommandsTest, ExpireRemovesRecordsPastTheirPeriodAtItsEdges) {
  // kNow is 2027-01-03: 90 days back is 2026-10-05, 365 days back 2026-01-03.
  ASSERT_EQ(
      Import({Entry("W9GA", "261005", 'G', "a"), Entry("W9GB", "261004", 'G', "b"), Entry("W9IA", "261004", 'I', "c"),
              Entry("W9UA", "260103", 'U', "d"), Entry("W9UB", "260102", 'U', "e"), Entry("W9NA", "260102", 0, "f"),
              Entry("W9NB", "260103", 0, "g"), Entry("W9XA", "", 'G', "h"), Entry("W9LA", "200101", 'G', "i")}),
      ExitStatus::kDone);
  ASSERT_EQ(Run([&] { return SetCall(tool, "W9LA", {"N=kept"}); }), ExitStatus::kDone);
  // The sysop's set dates it today; make it old again by hand to see the lock hold.
  std::string name;
  ASSERT_TRUE(WpFileOf(tool.store, "W9LA", name));
  std::string text = dir.Read(name);
  // Old and new text are both eight characters, so the record keeps its length. No other entry is
  // dated 270103, so the match is W9LA's even if other records share its file.
  text.replace(text.find("O~270103"), 8, "O~200101");
  dir.Write(name, text);

  const std::vector<std::string> gone = {"W9GB", "W9IA", "W9UB", "W9NA"};
  const std::vector<std::string> stay = {"W9GA", "W9UA", "W9NB", "W9XA", "W9LA"};
  // Taken after the hand edit and before the dry run, so the comparison shows that a dry run
  // reports the four records but leaves them untouched.
  auto before = [&] {
    std::string all;
    for (const std::string& c : gone) all += Record(c);
    return all;
  }();
  ASSERT_EQ(Run([&] { return Expire(tool, {}, true); }), ExitStatus::kDone);
  EXPECT_NE(out.find("would expire W9GB: type G, last updated 261004, 91 days ago (more than 90)"), std::string::npos)
      << out;
  EXPECT_NE(out.find("4 records would expire"), std::string::npos) << out;
  std::string after_dry_run;
  for (const std::string& c : gone) after_dry_run += Record(c);
  EXPECT_EQ(after_dry_run, before);

  ASSERT_EQ(Run([&] { return Expire(tool, {}, false); }), ExitStatus::kDone);
  EXPECT_NE(out.find("4 records expired"), std::string::npos) << out;
  for (const std::string& c : gone) EXPECT_EQ(Record(c), "") << c;
  for (const std::string& c : stay) EXPECT_NE(Record(c), "") << c;
  EXPECT_NE(Audit().find(" W9UB expired type U, last updated 260102, 366 days ago (more than 365)\n"),
            std::string::npos);

  // The periods are the sysop's to set.
  ASSERT_EQ(Run([&] { return Expire(tool, {10, 10}, false); }), ExitStatus::kDone);
  for (const char* c : {"W9GA", "W9UA", "W9NB"}) EXPECT_EQ(Record(c), "") << c;
  EXPECT_NE(Record("W9XA"), "");
  EXPECT_NE(Record("W9LA"), "");
}

// Nothing has been imported, so WP does not exist. Each command has to take that as an empty store
// and succeed, and even an import without entries must not create the directory.
TEST_F(WpCommandsTest, CommandsOnAMissingDirectoryChangeNothing) {
  EXPECT_EQ(Run([&] { return ShowCall(tool, "W9ABC"); }), ExitStatus::kDone);
  EXPECT_NE(out.find("W9ABC is not in the white pages"), std::string::npos) << out;
  EXPECT_EQ(Run([&] { return Expire(tool, {}, false); }), ExitStatus::kDone);
  EXPECT_EQ(Run([&] { return UnlockCall(tool, "W9ABC"); }), ExitStatus::kDone);
  EXPECT_EQ(Import({}), ExitStatus::kDone);
  EXPECT_FALSE(std::filesystem::exists(dir.File("WP")));
}

}  // namespace
}  // namespace kveldor::wp
