// The activity log handed to LinBPQ: with the real server writing the log,
// the adapter's pass and the LinBPQ twin taking it in, every file operation
// failing in turn, and the real kveldor-bpq program.
#include "tools/bpq/bpq_log_delivery.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/message_format.h"
#include "tests/support/test_files.h"
#include "tools/bpq/testing/bpq_twin.h"
#include "tools/common/server_process.h"
#include "tools/testing/faulty_tool_files.h"
#include "tools/testing/log_delivery_checks.h"

namespace kveldor::bpq {
namespace {

using test_files::ReadFile;
using test_files::WriteFile;
using testing::BpqTwin;
using testing::StoredMessage;
using tools::Delivered;

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

class BpqLogDeliveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root.empty());
    settings.work_dir = work;
    settings.export_file = root + "/wpsrv/bpq-out.txt";
    settings.import_file = root + "/wpsrv/bpq-in.txt";
    settings.settle_ms = 0;
    settings.queue_lock_wait_ms = 200;
    delivery.log_file = work + "/KVELDOR.LOG";
    delivery.addressee = "N0SYS";
    delivery.head_if_missing = "SP Q1BBS < WPSRV";
    Fresh();
  }
  void Fresh() {
    ASSERT_EQ(std::system(("rm -rf '" + work + "' '" + root + "/wpsrv' && cp -r '" KVELDOR_EXAMPLE_BBS "' '" + work +
                           "' && mkdir '" + root + "/wpsrv'")
                              .c_str()),
              0);
    twin = BpqTwin("Q2BBS", "WPSRV", settings.export_file, settings.import_file);
  }
  // The server answers the example's requests and writes its log.
  std::string Serve() {
    std::string failure;
    EXPECT_EQ(tools::RunServerProgram(KVELDOR_SERVER, work, "", failure), 0) << failure;
    std::remove((work + "/TOLMA.OUT").c_str());
    return ReadFile(work + "/KVELDOR.LOG");
  }
  Delivered Deliver(tools::ToolFiles& with) {
    notes.clear();
    return DeliverLog(settings, delivery, with, notes);
  }
  // A pass of the adapter, then a cycle of LinBPQ.
  void PassAndCycle() {
    std::vector<std::string> ignored;
    RunAdapter(
        settings, [] { return 0; }, files, ignored);
    twin.Cycle();
  }
  std::string Notes() const {
    std::string all;
    for (const std::string& n : notes) all += n + "\n";
    return all;
  }
  // The logs LinBPQ holds for its sysop, and that it refused nothing else.
  std::vector<StoredMessage> Logs() const {
    for (const std::string& line : twin.log)
      EXPECT_TRUE(line.rfind("Imported ", 0) == 0 || line.rfind("NO - BID L", 0) == 0) << line;
    return twin.For("N0SYS");
  }

  test_files::ScratchDirectory scratch{"bpqlog"};
  const std::string root = scratch.path(), work = root + "/work", moved = work + "/" + tools::kLogInDelivery;
  AdapterSettings settings;
  tools::LogDelivery delivery;
  tools::RealToolFiles files;
  std::vector<std::string> notes;
  BpqTwin twin{"Q2BBS", "WPSRV", "", ""};
};

// The log as LinBPQ stores it: from the server to the sysop, its title the
// subject, its entries the body, a log BID; the next run starts a new log.
TEST_F(BpqLogDeliveryTest, TheServersLogReachesLinBpqsSysopWhole) {
  const std::string log = Serve();
  ASSERT_EQ(log.rfind("SP Q1BBS < WPSRV\r\nKVELDOR log >", 0), 0u) << log;
  ASSERT_EQ(Deliver(files), Delivered::kDone) << Notes();
  EXPECT_FALSE(Exists(work + "/KVELDOR.LOG"));
  EXPECT_FALSE(Exists(moved));
  const std::string sending = ReadFile(work + "/" + kSendFile);
  EXPECT_EQ(sending.rfind("SP N0SYS < WPSRV $L", 0), 0u) << sending;
  EXPECT_EQ(Deliver(files), Delivered::kNothing) << Notes();
  EXPECT_EQ(ReadFile(work + "/" + kSendFile), sending);

  PassAndCycle();
  const std::vector<StoredMessage> logs = Logs();
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].from, "WPSRV");
  EXPECT_EQ(logs[0].bid.size(), 12u);
  EXPECT_EQ(logs[0].bid[0], 'L');
  std::vector<std::string> lines = SplitTextLines(log);
  EXPECT_EQ(logs[0].subject, lines[1]);
  lines.erase(lines.begin(), lines.begin() + 2);
  EXPECT_EQ(logs[0].body, lines);

  // The next run's log is a message of its own.
  ASSERT_EQ(std::system(("cp '" KVELDOR_EXAMPLE_BBS "/TOLMA.IN' '" + work + "/'").c_str()), 0);
  Serve();
  ASSERT_EQ(Deliver(files), Delivered::kDone) << Notes();
  PassAndCycle();
  ASSERT_EQ(Logs().size(), 2u);
  EXPECT_NE(Logs()[0].bid, Logs()[1].bid);
}

// Whatever step fails, the log stays in KVELDOR.LOG or KVELDOR.LOG.OUT until
// it is in BPQ.SEND, and LinBPQ ends up with it once.
TEST_F(BpqLogDeliveryTest, EveryFileOperationFailingInTurnLosesNoLog) {
  for (const int error : {ENOSPC, EIO}) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE("operation " + std::to_string(n) + " fails with error " + std::to_string(error));
      Fresh();
      const std::string log = Serve();
      tools::FaultyToolFiles faulty(files);
      faulty.FailAt(n, error);
      const Delivered first = Deliver(faulty);
      EXPECT_TRUE(Exists(work + "/KVELDOR.LOG") || Exists(moved) || Exists(work + "/" + kSendFile)) << Notes();
      // A pass cut short, LinBPQ's cycle, then the next delivery.
      PassAndCycle();
      EXPECT_EQ(Deliver(files), first == Delivered::kDone ? Delivered::kNothing : Delivered::kDone) << Notes();
      PassAndCycle();
      const std::vector<StoredMessage> logs = Logs();
      ASSERT_EQ(logs.size(), 1u) << Notes();
      EXPECT_EQ(logs[0].subject, SplitTextLines(log)[1]);
      EXPECT_FALSE(Exists(work + "/KVELDOR.LOG"));
      EXPECT_FALSE(Exists(moved));
      if (!faulty.fired()) break;
    }
  }
}

// The real program with --deliver-log, as cron runs it: the sysop from CONF,
// the log where KVELDOR.CFG puts it, handed to LinBPQ's import name.
TEST_F(BpqLogDeliveryTest, TheProgramDeliversTheLogToLinBpq) {
  const std::string log = Serve();
  const std::string conf = root + "/kveldor-bpq.conf";
  WriteFile(conf,
            "dir = work\nexport = wpsrv/bpq-out.txt\nimport = wpsrv/bpq-in.txt\nsysop = n0sys\nsettle = 0\n"
            "kveldor = " KVELDOR_SERVER "\n");
  const std::string run = "cd / && '" KVELDOR_BPQ_ADAPTER "' --deliver-log '" + conf + "' 2>'" + root + "/err'";
  EXPECT_EQ(std::system(run.c_str()), 0) << ReadFile(root + "/err");
  EXPECT_EQ(ReadFile(settings.import_file).rfind("SP N0SYS < WPSRV $L", 0), 0u) << ReadFile(settings.import_file);
  EXPECT_FALSE(Exists(work + "/KVELDOR.LOG"));
  twin.Import();
  ASSERT_EQ(Logs().size(), 1u);
  EXPECT_EQ(Logs()[0].subject, SplitTextLines(log)[1]);
  EXPECT_EQ(std::system(run.c_str()), 0) << "no log: nothing to do";

  // A delivery cut short after the log was moved away: a plain pass finishes it.
  WriteFile(moved, log);
  const std::string pass = "cd / && '" KVELDOR_BPQ_ADAPTER "' '" + conf + "' 2>'" + root + "/err'";
  EXPECT_EQ(std::system(pass.c_str()), 0) << ReadFile(root + "/err");
  EXPECT_FALSE(Exists(moved));
  twin.Import();
  ASSERT_EQ(Logs().size(), 2u);
  EXPECT_EQ(Logs()[1].subject, SplitTextLines(log)[1]);

  tools::testing::ExpectNoLogWithoutSetupFile(run, work, root + "/err", log);
}

}  // namespace
}  // namespace kveldor::bpq
