// The activity log handed to FBB: with the real server writing the logs, a
// locked import file, a held run lock, every file operation failing in turn,
// and the real kveldor-fbb program.
#include "tools/fbb/log_delivery.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/test_files.h"
#include "tools/common/server_process.h"
#include "tools/testing/faulty_tool_files.h"
#include "tools/testing/log_delivery_checks.h"

namespace kveldor::fbb {
namespace {

using test_files::ReadFile;
using test_files::WriteFile;

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// A log as the server writes it: the head, the title, entries.
const std::string kLog =
    "SP Q1BBS < WPSRV\r\nKVELDOR log >12-23-2026 06:00:01\r\n\r\n"
    "12-23-2026 06:00:02 W1AW ** OK **\r\nRefer to message SP WPSRV < KB9XYZ \r\n"
    "--------------------------------------------------------------------------\r\n";

// The log as FBB's import file must hold it: from the BBS, to to, with a BID.
std::string AsImported(const std::string& log, const std::string& to, const std::string& bid) {
  const size_t title = log.find("\r\n") + 2;
  return "#\r\nSP " + to + " < WPSRV $" + bid + "\r\n" + log.substr(title) + "/EX\r\n";
}

// The BIDs of the messages in an import file, in order.
std::vector<std::string> Bids(const std::string& import) {
  std::vector<std::string> bids;
  for (size_t at = import.find(" < WPSRV $"); at != std::string::npos; at = import.find(" < WPSRV $", at + 1))
    bids.push_back(import.substr(at + 10, import.find("\r\n", at) - at - 10));
  return bids;
}

class LogDeliveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root.empty());
    Fresh();
    settings.work_dir = work;
    settings.import_file = root + "/fbb/mail.in";
    settings.bbs_call = "Q1BBS";
    settings.import_lock_wait_ms = 200;
    settings.queue_lock_wait_ms = 200;
    delivery.log_file = work + "/KVELDOR.LOG";
    delivery.addressee = "N0SYS";
    delivery.head_if_missing = "SP Q1BBS < WPSRV";
  }
  void Fresh() {
    ASSERT_EQ(std::system(("rm -rf '" + work + "' '" + root + "/fbb' && cp -r '" KVELDOR_EXAMPLE_BBS "' '" + work +
                           "' && mkdir '" + root + "/fbb'")
                              .c_str()),
              0);
  }
  void Serve() {
    std::string failure;
    ASSERT_EQ(tools::RunServerProgram(KVELDOR_SERVER, work, "", failure), 0) << failure;
  }
  Delivered Deliver(tools::ToolFiles& with, const LogDelivery& what) {
    notes.clear();
    return DeliverLog(settings, what, with, notes);
  }
  Delivered Deliver() { return Deliver(files, delivery); }
  std::string Import() { return Exists(settings.import_file) ? ReadFile(settings.import_file) : ""; }
  std::string Notes() const {
    std::string all;
    for (const std::string& n : notes) all += n + "\n";
    return all;
  }

  test_files::ScratchDirectory scratch{"logdelivery"};
  const std::string root = scratch.path(), work = root + "/work", moved = work + "/" + kLogInDelivery;
  AdapterSettings settings;
  LogDelivery delivery;
  tools::RealToolFiles files;
  std::vector<std::string> notes;
};

TEST_F(LogDeliveryTest, TheServersLogReachesTheSysopWholeAndTheNextRunStartsANewOne) {
  Serve();
  const std::string log = ReadFile(work + "/KVELDOR.LOG");
  ASSERT_EQ(log.rfind("SP Q1BBS < WPSRV\r\nKVELDOR log >", 0), 0u) << log;
  ASSERT_EQ(Deliver(), Delivered::kDone) << Notes();
  const std::vector<std::string> first = Bids(Import());
  ASSERT_EQ(first.size(), 1u) << Import();
  EXPECT_EQ(Import(), AsImported(log, "N0SYS", first[0]));
  EXPECT_FALSE(Exists(work + "/KVELDOR.LOG"));
  EXPECT_FALSE(Exists(moved));
  EXPECT_EQ(Deliver(), Delivered::kNothing) << Notes();
  EXPECT_EQ(Import(), AsImported(log, "N0SYS", first[0]));

  // The next run begins a log of its own; the same requests in the same
  // second make the same bytes, and still a BID of its own.
  ASSERT_EQ(std::system(("cp '" KVELDOR_EXAMPLE_BBS "/TOLMA.IN' '" + work + "/'").c_str()), 0);
  Serve();
  const std::string next = ReadFile(work + "/KVELDOR.LOG");
  ASSERT_EQ(next.rfind("SP Q1BBS < WPSRV\r\nKVELDOR log >", 0), 0u) << next;
  ASSERT_EQ(Deliver(), Delivered::kDone) << Notes();
  const std::vector<std::string> both = Bids(Import());
  ASSERT_EQ(both.size(), 2u) << Import();
  EXPECT_EQ(Import(), AsImported(log, "N0SYS", both[0]) + AsImported(next, "N0SYS", both[1]));
  EXPECT_NE(both[0], both[1]);
  for (const std::string& bid : both) {
    ASSERT_EQ(bid.size(), 12u);
    EXPECT_EQ(bid.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos) << bid;
    EXPECT_EQ(bid[0], 'L');
  }
}

TEST_F(LogDeliveryTest, TheLogsFormDecidesItsMessage) {
  const std::string headless = kLog.substr(kLog.find("\r\n") + 2);
  struct Case {
    const char* name;
    std::string log, addressee;
    std::string to;  // the addressee FBB gets; empty: nothing imported
    std::string rejected;
  } cases[] = {
      {"to FBB's sysop", kLog, "N0SYS", "N0SYS", ""},
      {"no sysop: to the log's own addressee", kLog, "", "Q1BBS", ""},
      {"a log that lost its head gets the server's", headless, "N0SYS", "N0SYS", ""},
      {"an addressee FBB refuses: kept apart", "SP Q1BBSLONG < WPSRV\r\nKVELDOR log\r\nentry", "", "",
       "SP Q1BBSLONG < WPSRV\r\nKVELDOR log\r\nentry\r\n"},
      {"empty: nothing to send", "", "N0SYS", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    WriteFile(work + "/KVELDOR.LOG", c.log);
    delivery.addressee = c.addressee;
    EXPECT_EQ(Deliver(), Delivered::kDone) << Notes();
    const std::vector<std::string> bids = Bids(Import());
    ASSERT_EQ(bids.size(), c.to.empty() ? 0u : 1u) << Import();
    EXPECT_EQ(Import(), c.to.empty() ? "" : AsImported(kLog, c.to, bids[0]));
    EXPECT_EQ(Exists(work + "/FBB.REJ") ? ReadFile(work + "/FBB.REJ") : "", c.rejected);
    EXPECT_FALSE(Exists(work + "/KVELDOR.LOG"));
    EXPECT_FALSE(Exists(moved));
  }
}

TEST_F(LogDeliveryTest, ALogLeftHalfSentGoesFirstWhileTheServerWritesANewOne) {
  WriteFile(work + "/KVELDOR.LOG", kLog);
  WriteFile(root + "/fbb/mail.lck", "");
  ASSERT_EQ(Deliver(), Delivered::kFailed);
  EXPECT_NE(Notes().find("locked"), std::string::npos) << Notes();
  EXPECT_FALSE(Exists(work + "/KVELDOR.LOG"));
  // It waits as the message FBB is to get, its BID fixed.
  const std::string waiting = ReadFile(moved);
  const std::vector<std::string> bid = Bids(waiting);
  ASSERT_EQ(bid.size(), 1u) << waiting;
  EXPECT_EQ(waiting, AsImported(kLog, "N0SYS", bid[0]));

  // A server run meanwhile writes a new log and leaves the one on its way alone.
  Serve();
  const std::string next = ReadFile(work + "/KVELDOR.LOG");
  EXPECT_EQ(next.rfind("SP Q1BBS < WPSRV\r\nKVELDOR log >", 0), 0u) << next;
  EXPECT_EQ(ReadFile(moved), waiting);

  // An adapter run finishes the delivery begun; --deliver-log sends the new log.
  std::remove((root + "/fbb/mail.lck").c_str());
  LogDelivery finish_only = delivery;
  finish_only.log_file.clear();
  ASSERT_EQ(Deliver(files, finish_only), Delivered::kDone) << Notes();
  EXPECT_EQ(Import(), waiting);
  EXPECT_EQ(ReadFile(work + "/KVELDOR.LOG"), next);
  ASSERT_EQ(Deliver(), Delivered::kDone) << Notes();
  const std::vector<std::string> both = Bids(Import());
  ASSERT_EQ(both.size(), 2u) << Import();
  EXPECT_EQ(Import(), waiting + AsImported(next, "N0SYS", both[1]));
}

TEST_F(LogDeliveryTest, ARunningServerKeepsItsLog) {
  WriteFile(work + "/KVELDOR.LOG", kLog);
  std::unique_ptr<tools::HeldLock> server_run;  // as the server holds its working directory
  ASSERT_TRUE(files.Lock(work, false, server_run));
  EXPECT_EQ(Deliver(), Delivered::kFailed);
  EXPECT_NE(Notes().find("a server run holds " + work), std::string::npos) << Notes();
  EXPECT_EQ(ReadFile(work + "/KVELDOR.LOG"), kLog);
  EXPECT_FALSE(Exists(moved));
  EXPECT_EQ(Import(), "");
}

TEST_F(LogDeliveryTest, EveryFileOperationFailingInTurnLosesNoLog) {
  for (const int error : {ENOSPC, EIO}) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE("operation " + std::to_string(n) + " fails with error " + std::to_string(error));
      Fresh();
      WriteFile(work + "/KVELDOR.LOG", kLog);
      tools::FaultyToolFiles faulty(files);
      faulty.FailAt(n, error);
      const Delivered first = Deliver(faulty, delivery);
      if (first == Delivered::kDone) {
        ASSERT_EQ(Bids(Import()).size(), 1u) << Import();
      }
      // The next delivery finishes the job: the log reaches FBB, and a second
      // copy, if any, carries the same BID for FBB to drop.
      const Delivered second = Deliver();
      EXPECT_EQ(second, first == Delivered::kDone ? Delivered::kNothing : Delivered::kDone) << Notes();
      const std::vector<std::string> bids = Bids(Import());
      ASSERT_TRUE(bids.size() == 1 || bids.size() == 2) << Import();
      const std::string once = AsImported(kLog, "N0SYS", bids[0]);
      EXPECT_TRUE(Import() == once || Import() == once + once) << Import();
      EXPECT_FALSE(Exists(work + "/KVELDOR.LOG"));
      EXPECT_FALSE(Exists(moved));
      if (!faulty.fired()) break;
    }
  }
}

// The real program with --deliver-log, as cron runs it: FBB's sysop from
// fbb.conf, the log where KVELDOR.CFG puts it, the status telling the outcome.
TEST_F(LogDeliveryTest, TheProgramDeliversTheLogToFbbsSysop) {
  Serve();
  const std::string log = ReadFile(work + "/KVELDOR.LOG");
  WriteFile(root + "/fbb.conf", "callsign = Q1BBS.MN.USA.NA\nsysop = n0sys\nimport = " + settings.import_file + "\n");
  const std::string run = "cd / && env -u KVELDOR_TEST_SYSTEM_CONF FBBCONF='" + root + "/fbb.conf' KVELDOR_DIR='" +
                          work + "' '" KVELDOR_FBB_ADAPTER "' --deliver-log 2>'" + root + "/err'";
  EXPECT_EQ(std::system(run.c_str()), 0) << ReadFile(root + "/err");
  const std::vector<std::string> bids = Bids(Import());
  ASSERT_EQ(bids.size(), 1u) << Import();
  EXPECT_EQ(Import(), AsImported(log, "N0SYS", bids[0]));
  EXPECT_FALSE(Exists(work + "/KVELDOR.LOG"));
  EXPECT_EQ(std::system(run.c_str()), 0) << "no log: nothing to do";
  EXPECT_EQ(Import(), AsImported(log, "N0SYS", bids[0]));

  tools::testing::ExpectNoLogWithoutSetupFile(run, work, root + "/err", kLog);
}

}  // namespace
}  // namespace kveldor::fbb
