// The adapter on real directories with the kveldor program and the LinBPQ
// twin on the other side of the export and import files.
#include "tools/bpq/bpq_adapter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/message_format.h"
#include "tests/support/test_files.h"
#include "tools/bpq/bpq_dialect.h"
#include "tools/bpq/testing/bpq_twin.h"
#include "tools/common/server_process.h"
#include "tools/testing/faulty_tool_files.h"

namespace kveldor::bpq {
namespace {

using test_files::ReadFile;
using test_files::WriteFile;
using testing::BpqTwin;
using testing::StoredMessage;

// Each test plays LinBPQ's side with the twin: it posts requests, exports them, runs one or more
// adapter passes with the real server program, lets the twin import, and then looks at what
// reached each addressee. The fixture gives every test its own scratch copy of the example BBS and
// its own exchange directory, so tests may change or delete files there. Most checks compare
// message counts per addressee with the twin's log, where a refused BID shows up. One sweep fails
// the adapter's file operations one at a time and checks that later passes still deliver
// everything.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

class BpqAdapterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty root means the scratch directory could not be made; the shell commands below would
    // then work directly under "/".
    ASSERT_FALSE(root.empty());
    ASSERT_EQ(std::system(("cp -r '" KVELDOR_EXAMPLE_BBS "' '" + work + "' && rm -f '" + work +
                           "/TOLMA.IN' && mkdir '" + root + "/wpsrv'")
                              .c_str()),
              0);
    settings.work_dir = work;
    settings.export_file = root + "/wpsrv/bpq-out.txt";
    settings.import_file = root + "/wpsrv/bpq-in.txt";
    // Far below the defaults of 1000 and 30000 ms, to keep the passes quick; a test that depends
    // on the settle time sets its own.
    settings.settle_ms = 20;
    settings.queue_lock_wait_ms = 300;
  }

  RunResult Adapter(tools::ToolFiles& through) {
    notes.clear();
    return RunAdapter(
        settings, [this] { return Server(); }, through, notes);
  }
  RunResult Adapter() { return Adapter(files); }
  int Server() {
    std::string failure;
    const int status = tools::RunServerProgram(KVELDOR_SERVER, work, kNames.command_tail, failure);
    EXPECT_EQ(failure, "");
    return status;
  }
  std::string Notes() const {
    std::string all;
    for (const std::string& n : notes) all += n + "\n";
    return all;
  }
  std::string Log() const {
    std::string all;
    for (const std::string& l : twin.log) all += l + "\n";
    return all;
  }
  // The twin's log holds nothing but "Imported N" lines, and where replies
  // were offered again, refusals of their BIDs.
  void ExpectCleanImports(bool refusals_allowed = false) {
    for (const std::string& line : twin.log)
      EXPECT_TRUE(line.rfind("Imported ", 0) == 0 || (refusals_allowed && line.rfind("NO - BID ", 0) == 0)) << Log();
  }

  // Requests of every kind, from N0USR unless given.
  void PostEveryKind() {
    twin.Post("N0USR", "WPSRV", "W1AW", {"Please send the white pages entry for W1AW."});
    twin.Post("N0USR", "wpsrv", "K7NOT", {});  // not on file: a forward message too
    twin.Post("N0USR", "WPSRV", "W1AW WA6ABC", {});
    twin.Post("N0USR", "WPSRV", "INFO", {});
    twin.Post("N0USR", "WPSRV", "hello there", {"how does this work?"});
  }

  test_files::ScratchDirectory scratch{"bpq"};
  // Members are initialised in this order, so scratch must come before root, and root before work
  // and twin. Destruction runs backwards, which removes the directory last.
  const std::string root = scratch.path(), work = root + "/work";
  AdapterSettings settings;
  tools::RealToolFiles files;
  std::vector<std::string> notes;
  // Built before SetUp fills settings, so the two paths are spelled out here and must stay equal
  // to export_file and import_file there.
  BpqTwin twin{"Q2BBS", "WPSRV", root + "/wpsrv/bpq-out.txt", root + "/wpsrv/bpq-in.txt"};
};

TEST_F(BpqAdapterTest, EveryKindOfRequestIsAnsweredThroughLinBpqsFiles) {
  PostEveryKind();
  twin.Post("N0USR", "WPSRV", "WP", {"/EXIT now", "K7NOT"});  // the body goes on after "/EXIT"
  twin.Export();
  const RunResult result = Adapter();
  EXPECT_FALSE(result.failed) << Notes();
  EXPECT_EQ(result.requests, 6);
  EXPECT_EQ(result.answered, 6);
  EXPECT_EQ(result.handed_over, 8);  // six replies, two forward messages

  // The import file: messages and blank lines only.
  const std::string import = ReadFile(settings.import_file);
  for (const std::string& line : SplitTextLines(import)) EXPECT_NE(line.rfind('#', 0), 0u) << line;
  twin.Cycle();
  ExpectCleanImports();
  EXPECT_FALSE(Exists(settings.import_file));

  const std::vector<StoredMessage> replies = twin.For("N0USR");
  ASSERT_EQ(replies.size(), 6u) << import;
  std::set<std::string> bids;
  for (const StoredMessage& m : replies) {
    EXPECT_EQ(m.from, "WPSRV");
    EXPECT_EQ(m.via, "Q2BBS.MN.USA.NA") << "the home BBS from LinBPQ's R: line";
    EXPECT_EQ(m.bid.size(), 12u);
    bids.insert(m.bid);
  }
  EXPECT_EQ(bids.size(), 6u);
  EXPECT_EQ(replies[0].subject, "Accepted > W1AW ");
  std::string list_body;
  for (const std::string& line : replies[5].body) list_body += line + "\n";
  EXPECT_NE(list_body.find("K7NOT"), std::string::npos) << list_body;

  const std::vector<StoredMessage> forwards = twin.For("WP");
  ASSERT_EQ(forwards.size(), 2u);
  EXPECT_EQ(forwards[0].via, "N9ZZZ");
  EXPECT_EQ(forwards[0].from, "N0USR");
  EXPECT_NE(forwards[0].bid, forwards[1].bid);

  EXPECT_TRUE(Exists(work + "/" + kNames.queue_directory));
  for (const char* gone : {kNames.server_request, kNames.server_import, kSendFile, kNames.reject})
    EXPECT_FALSE(Exists(work + "/" + gone)) << gone;
  EXPECT_FALSE(Exists(settings.export_file + ".taken"));
  EXPECT_FALSE(Adapter().waiting) << Notes();
}

TEST_F(BpqAdapterTest, ARequestExportedAgainIsNotAnsweredTwice) {
  twin.Post("N0USR", "WPSRV", "W1AW", {});
  twin.Post("N0USR", "WPSRV", "K7NOT", {});
  // LinBPQ stopped before it saved the marks: the next cycle writes them again.
  twin.Export(nullptr, false);
  ASSERT_FALSE(Adapter().failed) << Notes();
  twin.Cycle();
  // This pass has the server answer both requests afresh, but the BIDs are made from the same
  // request BIDs, so they match those already imported and the counts below stay at 2 and 1.
  ASSERT_FALSE(Adapter().failed) << Notes();
  twin.Import();
  EXPECT_EQ(twin.For("N0USR").size(), 2u) << Log();
  EXPECT_EQ(twin.For("WP").size(), 1u) << Log();
  EXPECT_NE(Log().find("NO - BID"), std::string::npos) << "the replies made again were offered and refused";
}

// A BBS whose numbering started again sends a BID that came before: the
// later request, in a later export or in the same one, gets its reply and its
// forward message all the same.
TEST_F(BpqAdapterTest, ABidThatComesBackOnAnotherRequestGetsItsOwnReplies) {
  ASSERT_NE(twin.Post("N0USR", "WPSRV", "K7NOT", {}, 'P', "7_Q9BBS"), 0);
  twin.Export();
  ASSERT_FALSE(Adapter().failed) << Notes();
  twin.Import();
  ASSERT_NE(twin.Post("N0USR", "WPSRV", "N0ZZ", {}, 'P', "7_Q9BBS"), 0) << "the first one is forwarded";
  twin.Export();
  const RunResult later = Adapter();
  EXPECT_EQ(later.handed_over, 2) << Notes();
  twin.Import();
  ExpectCleanImports();
  EXPECT_EQ(twin.For("N0USR").size(), 2u) << Log();
  EXPECT_EQ(twin.For("WP").size(), 2u) << Log();

  // Within one export: two requests under one BID, and one of them written
  // twice (the same message), which is answered once, with a word.
  const std::string first =
      "SP WPSRV < N0ABC $3_Q9BBS\r\nW1AW\r\nR:261223/1607Z 3@Q9BBS.MN.USA.NA LinBPQ6.0.25\r\n\r\n\r\n/EX\r\n";
  const std::string second =
      "SP WPSRV < N0ABC $3_Q9BBS\r\nK7NOT\r\nR:270102/0901Z 3@Q9BBS.MN.USA.NA LinBPQ6.0.25\r\n\r\n\r\n/EX\r\n";
  WriteFile(settings.export_file, first + second + first);
  const RunResult one_export = Adapter();
  EXPECT_EQ(one_export.requests, 3) << Notes();
  EXPECT_EQ(one_export.handed_over, 3) << Notes();  // two replies, one forward message
  EXPECT_EQ(one_export.kept_back, 0);
  EXPECT_NE(Notes().find("are not added twice"), std::string::npos) << Notes();
  twin.Import();
  ExpectCleanImports();
  EXPECT_EQ(twin.For("N0ABC").size(), 2u) << Log();
  EXPECT_EQ(twin.For("WP").size(), 3u) << Log();
}

TEST_F(BpqAdapterTest, RepliesWaitWhileLinBpqHasNotTakenTheLastOnes) {
  const std::string earlier = "SP N0ABC < WPSRV $EARLIER\r\nearlier\r\n/EX\r\n";
  WriteFile(settings.import_file, earlier);
  twin.Post("N0USR", "WPSRV", "W1AW", {});
  twin.Export();
  // The adapter tries the import name at about 0, 200 and 400 ms; the third try is past the 300 ms
  // deadline, so the pass ends as busy.
  settings.import_wait_ms = 300;
  const RunResult busy = Adapter();
  EXPECT_TRUE(busy.waiting);
  // A taken import name is no error: the request has been answered and its reply is kept in
  // BPQ.SEND.
  EXPECT_FALSE(busy.failed) << Notes();
  EXPECT_EQ(ReadFile(settings.import_file), earlier) << "a file LinBPQ has not read is not touched";
  EXPECT_TRUE(Exists(work + "/" + kSendFile));

  twin.Import();
  // Nothing new was exported, so the one reply handed over is the one the busy pass left in
  // BPQ.SEND.
  const RunResult then = Adapter();
  EXPECT_FALSE(then.waiting);
  EXPECT_EQ(then.handed_over, 1);
  twin.Import();
  EXPECT_EQ(twin.For("N0ABC").size(), 1u);
  EXPECT_EQ(twin.For("N0USR").size(), 1u);
  ExpectCleanImports();
}

TEST_F(BpqAdapterTest, AnExportStillBeingWrittenIsReadWhole) {
  twin.Post("N0USR", "WPSRV", "W1AW", {});
  twin.Post("N0ABC", "WPSRV", "WA6ABC", {});
  // Has to be long enough for the twin to write its second message between the rename and the
  // adapter's read.
  settings.settle_ms = 400;
  std::thread adapter;
  RunResult result;
  // The adapter takes the file after LinBPQ wrote the first message; LinBPQ
  // writes the second into the file it still holds open.
  twin.Export([&] {
    // The twin is held here until the rename has happened. Its open file follows the rename, so
    // the second message lands in the taken file.
    adapter = std::thread([&] { result = Adapter(); });
    while (Exists(settings.export_file)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  // The thread writes result and notes, so neither may be read before it has ended.
  adapter.join();
  EXPECT_EQ(result.requests, 2) << Notes();
  twin.Import();
  EXPECT_EQ(twin.For("N0USR").size(), 1u);
  EXPECT_EQ(twin.For("N0ABC").size(), 1u);
}

TEST_F(BpqAdapterTest, RepliesLinBpqWouldCutAreKeptApart) {
  std::string cfg = ReadFile(work + "/KVELDOR.CFG");
  const size_t at = cfg.find("WP@N9ZZZ");
  ASSERT_NE(at, std::string::npos);
  WriteFile(work + "/KVELDOR.CFG", cfg.replace(at, 8, "WPSERVER@N9ZZZ"));
  twin.Post("N0USR", "WPSRV", "K7NOT", {});
  twin.Export();
  const RunResult result = Adapter();
  EXPECT_EQ(result.handed_over, 1);
  EXPECT_EQ(result.kept_back, 1);
  EXPECT_NE(Notes().find("LinBPQ would cut the addressee \"WPSERVER\""), std::string::npos) << Notes();
  EXPECT_NE(ReadFile(work + "/" + kNames.reject).find("SP WPSERVER@N9ZZZ $ < N0USR\r\n"), std::string::npos);
  twin.Import();
  EXPECT_EQ(twin.For("N0USR").size(), 1u);
  EXPECT_TRUE(twin.For("WPSERV").empty());
}

// Replies beyond those a request's BIDs tell apart (left in BPQ.OUT without
// their request, by an older adapter) are kept back, not sent under a BID
// LinBPQ would refuse.
TEST_F(BpqAdapterTest, RepliesWhoseBidWouldRepeatAreKeptApart) {
  std::string replies;
  for (int i = 0; i < 37; ++i) replies += "SP N0USR < WPSRV\r\nreply " + std::to_string(i) + "\r\nbody\r\n/EX\r\n";
  WriteFile(work + "/" + kNames.server_import, replies);
  const RunResult result = Adapter();
  EXPECT_EQ(result.handed_over, 36) << Notes();
  EXPECT_EQ(result.kept_back, 1);
  EXPECT_NE(Notes().find("its BID would repeat"), std::string::npos) << Notes();
  EXPECT_EQ(ReadFile(work + "/" + kNames.reject), "SP N0USR < WPSRV\r\nreply 36\r\nbody\r\n/EX\r\n");
  twin.Import();
  ExpectCleanImports();
  EXPECT_EQ(twin.For("N0USR").size(), 36u) << Log();
}

TEST_F(BpqAdapterTest, ExportedTextThatIsNoRequestIsKeptApart) {
  WriteFile(settings.export_file, "SP WPSRV\r\nW1AW\r\n/EX\r\nSP WPSRV < N0USR $9_Q2BBS\r\nW1AW\r\nno end");
  const RunResult result = Adapter();
  EXPECT_EQ(result.requests, 0);
  EXPECT_EQ(result.kept_back, 2);
  const std::string kept = ReadFile(work + "/" + kNames.reject);
  EXPECT_NE(kept.find("SP WPSRV\r\nW1AW\r\n/EX\r\n"), std::string::npos) << kept;
  EXPECT_NE(kept.find("no end\r\n"), std::string::npos) << kept;
  EXPECT_FALSE(Exists(settings.export_file + ".taken"));
}

TEST_F(BpqAdapterTest, AFailedServerRunLeavesTheRequestQueued) {
  twin.Post("N0USR", "WPSRV", "W1AW", {});
  twin.Export();
  const std::string cfg = ReadFile(work + "/KVELDOR.CFG");
  // Without its configuration the server leaves BPQ.IN in place, which is how the adapter tells
  // that a request was not answered; it then renames it back into the queue.
  std::remove((work + "/KVELDOR.CFG").c_str());
  const RunResult failed = Adapter();
  EXPECT_TRUE(failed.failed);
  EXPECT_TRUE(failed.waiting);
  EXPECT_NE(Notes().find("the server ended with status"), std::string::npos) << Notes();
  EXPECT_FALSE(Exists(settings.import_file));

  WriteFile(work + "/KVELDOR.CFG", cfg);
  // No new export is needed: the request is still in the queue under its old name.
  EXPECT_EQ(Adapter().handed_over, 1) << Notes();
  twin.Import();
  EXPECT_EQ(twin.For("N0USR").size(), 1u);
}

// Every file operation of a pass failing in turn (a full disk, an I/O error),
// then passes to the end: every request is answered once.
TEST_F(BpqAdapterTest, EveryOperationFailingInTurnLosesNothingAndSendsNothingTwice) {
  const std::string clean = root + "/clean";
  ASSERT_EQ(std::system(("cp -r '" + work + "' '" + clean + "'").c_str()), 0);
  int points = 0;
  for (int n = 1;; ++n) {
    SCOPED_TRACE("operation " + std::to_string(n));
    ASSERT_EQ(std::system(("rm -rf '" + work + "' '" + root + "/wpsrv' && cp -r '" + clean + "' '" + work +
                           "' && mkdir '" + root + "/wpsrv'")
                              .c_str()),
              0);
    twin = BpqTwin{"Q2BBS", "WPSRV", settings.export_file, settings.import_file};
    twin.Post("N0USR", "WPSRV", "W1AW", {});
    twin.Post("N0USR", "WPSRV", "K7NOT", {});
    twin.Post("N0ABC", "WPSRV", "INFO", {});
    twin.Export();
    tools::FaultyToolFiles faulty(files);
    faulty.FailAt(n, n % 2 ? ENOSPC : EIO);
    Adapter(faulty);
    if (!faulty.fired()) break;
    ++points;
    for (int pass = 0; pass < 4; ++pass) {
      twin.Cycle();
      Adapter();
    }
    twin.Import();
    EXPECT_EQ(twin.For("N0USR").size(), 2u) << Log() << Notes();
    EXPECT_EQ(twin.For("N0ABC").size(), 1u) << Log();
    EXPECT_EQ(twin.For("WP").size(), 1u) << Log();
    // A removal of BPQ.SEND that fails after the link offers its replies again.
    ExpectCleanImports(true);
    EXPECT_FALSE(Exists(work + "/" + kNames.reject)) << ReadFile(work + "/" + kNames.reject);
    if (HasFailure()) break;
  }
  RecordProperty("operations", points);
  EXPECT_GT(points, 20) << "the sweep met too few operations to test anything";
}

}  // namespace
}  // namespace kveldor::bpq
