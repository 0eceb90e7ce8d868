// The mailed report on its way to the sysop of either BBS: which adapter
// takes it, the adapter's queue lock held while it is left, every file
// operation failing in turn, and the adapter's own delivery (FBB's import
// file, the LinBPQ twin) sending it once.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "common/message_format.h"
#include "tests/support/test_files.h"
#include "tools/bpq/bpq_log_delivery.h"
#include "tools/bpq/testing/bpq_twin.h"
#include "tools/fbb/log_delivery.h"
#include "tools/testing/faulty_tool_files.h"
#include "tools/wp/wp_commands.h"

namespace kveldor::wp {
namespace {

using test_files::ReadFile;
using test_files::WriteFile;

// 2027-01-03 12:00:00 UTC.
constexpr int64_t kNow = 1798977600;

// The report as Report prints it.
const std::string kReport =
    "White pages in /var/lib/kveldor/WP/: 3 records\n"
    "By type: U 1, G 2, I 0, not known 0\n"
    "Refused by the imports of the last 30 days: 1 (bbs-name 1)\n";
const std::string kSubject = "White pages report 2027-01-03";

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

class WpMailTest : public ::testing::TestWithParam<const tools::SysopAdapter*> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root.empty());
    tool.store = {work, "WP/", "-"};
    tool.own_names = {"Q1BBS", "WPSRV"};
    tool.message_head = "SP Q1BBS < WPSRV";
    tool.now = kNow;
    tool.files = &files;
    fbb.work_dir = bpq.work_dir = work;
    fbb.import_file = root + "/fbb/mail.in";
    fbb.bbs_call = "Q1BBS";
    fbb.import_lock_wait_ms = fbb.queue_lock_wait_ms = bpq.queue_lock_wait_ms = 200;
    bpq.export_file = root + "/wpsrv/bpq-out.txt";
    bpq.import_file = root + "/wpsrv/bpq-in.txt";
    bpq.settle_ms = 0;
    delivery.addressee = "N0SYS";  // only a message left there is sent: no log_file
    Fresh();
  }
  void Fresh() {
    std::filesystem::remove_all(work);
    std::filesystem::remove_all(root + "/fbb");
    std::filesystem::remove_all(root + "/wpsrv");
    for (const std::string& d : {work, root + "/fbb", root + "/wpsrv"}) std::filesystem::create_directories(d);
    twin = bpq::testing::BpqTwin("Q2BBS", "WPSRV", bpq.export_file, bpq.import_file);
  }
  bool IsBpq() const { return GetParam() == &tools::kBpqSysopAdapter; }

  ExitStatus Mail(tools::ToolFiles& with) {
    WpTool t = tool;
    t.files = &with;
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* stream = open_memstream(&buffer, &size);
    t.out = t.err = stream;
    const ExitStatus status = MailReport(t, kReport, *GetParam());
    std::fclose(stream);
    out.assign(buffer, size);
    std::free(buffer);
    return status;
  }
  // The adapter's delivery of what waits (its next run or pass), then, for
  // LinBPQ, a cycle that takes the import file in.
  tools::Delivered Deliver() {
    notes.clear();
    if (!IsBpq()) return fbb::DeliverLog(fbb, delivery, files, notes);
    const tools::Delivered delivered = bpq::DeliverLog(bpq, delivery, files, notes);
    bpq::RunAdapter(
        bpq, [] { return 0; }, files, notes);
    twin.Cycle();
    return delivered;
  }
  // The reports the sysop has been sent, each as its subject and body lines.
  std::vector<std::vector<std::string>> Sent() const {
    std::vector<std::vector<std::string>> sent;
    if (IsBpq()) {
      for (const std::string& line : twin.log) EXPECT_EQ(line.rfind("Imported ", 0), 0u) << line;
      for (const bpq::testing::StoredMessage& m : twin.For("N0SYS")) {
        EXPECT_EQ(m.from, "WPSRV");
        EXPECT_EQ(m.bid.substr(0, 1), "L") << m.bid;
        std::vector<std::string> lines{m.subject};
        lines.insert(lines.end(), m.body.begin(), m.body.end());
        sent.push_back(lines);
      }
      return sent;
    }
    if (!Exists(fbb.import_file)) return sent;
    const std::string import = ReadFile(fbb.import_file);
    for (size_t at = import.find("#\r\nSP N0SYS < WPSRV $L"); at != std::string::npos;
         at = import.find("#\r\nSP N0SYS < WPSRV $L", at + 1)) {
      std::vector<std::string> lines = SplitTextLines(import.substr(at, import.find("/EX\r\n", at) - at));
      lines.erase(lines.begin(), lines.begin() + 2);  // the "#" line and the head
      sent.push_back(lines);
    }
    return sent;
  }
  std::vector<std::string> Expected() const {
    std::vector<std::string> lines{kSubject};
    for (const std::string& line : SplitTextLines(kReport)) lines.push_back(line);
    return lines;
  }
  std::string Notes() const {
    std::string all = out;
    for (const std::string& n : notes) all += n + "\n";
    return all;
  }

  test_files::ScratchDirectory scratch{"wpmail"};
  const std::string root = scratch.path(), work = root + "/work", waiting = work + "/" + tools::kLogInDelivery;
  WpTool tool;
  tools::RealToolFiles files;
  fbb::AdapterSettings fbb;
  bpq::AdapterSettings bpq;
  tools::LogDelivery delivery;
  bpq::testing::BpqTwin twin{"Q2BBS", "WPSRV", "", ""};
  std::vector<std::string> notes;
  std::string out;
};

// Left, then sent by the adapter: the sysop gets the report once, titled
// with its date, from the server; a second report waits for the first.
TEST_P(WpMailTest, TheReportReachesTheSysopOnce) {
  ASSERT_EQ(Mail(files), ExitStatus::kDone) << out;
  EXPECT_NE(out.find(std::string("report handed to ") + GetParam()->adapter_name + " in " + waiting + ": " +
                     GetParam()->sends + " sends it to the sysop"),
            std::string::npos)
      << out;
  const std::string left = ReadFile(waiting);
  EXPECT_EQ(Mail(files), ExitStatus::kFailed) << out;
  EXPECT_NE(out.find(std::string("waits to be delivered; run ") + GetParam()->deliver_command), std::string::npos)
      << out;
  EXPECT_EQ(ReadFile(waiting), left);

  ASSERT_EQ(Deliver(), tools::Delivered::kDone) << Notes();
  EXPECT_FALSE(Exists(waiting));
  ASSERT_EQ(Sent(), std::vector<std::vector<std::string>>{Expected()}) << Notes();
  EXPECT_EQ(Deliver(), tools::Delivered::kNothing) << Notes();
  EXPECT_EQ(Sent().size(), 1u);
  ASSERT_EQ(Mail(files), ExitStatus::kDone) << out;
  ASSERT_EQ(Deliver(), tools::Delivered::kDone) << Notes();
  EXPECT_EQ(Sent().size(), 2u);
}

// The report is left only under the adapter's own queue lock, the one its
// delivery holds while it moves the activity log to the same name.
TEST_P(WpMailTest, TheReportWaitsForTheAdaptersQueueLock) {
  const std::string queue = work + "/" + GetParam()->queue_directory;
  std::filesystem::create_directory(queue);
  std::unique_ptr<tools::HeldLock> held;
  ASSERT_TRUE(files.Lock(queue, false, held));
  auto mailed = std::async(std::launch::async, [&] { return Mail(files); });
  EXPECT_EQ(mailed.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  EXPECT_FALSE(Exists(waiting));
  held.reset();
  ASSERT_EQ(mailed.get(), ExitStatus::kDone) << out;
  EXPECT_TRUE(Exists(waiting));
}

// Whatever step fails, the report is left whole or not at all, nothing else
// stays beside it, and once mailed again where it failed, the sysop gets it
// once.
TEST_P(WpMailTest, EveryFileOperationFailingInTurnLeavesTheReportWholeOrNotAtAll) {
  int swept = 0;
  for (const int error : {ENOSPC, EIO}) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE("operation " + std::to_string(n) + " fails with error " + std::to_string(error));
      Fresh();
      tools::FaultyToolFiles faulty(files);
      faulty.FailAt(n, error);
      const ExitStatus status = Mail(faulty);
      if (!faulty.fired()) {
        EXPECT_EQ(status, ExitStatus::kDone) << out;
        break;
      }
      ++swept;
      if (status == ExitStatus::kDone) {
        // Only a step after the report was whole may fail unseen.
        EXPECT_EQ(ReadFile(waiting).substr(0, 18), "SP Q1BBS < WPSRV\r\n");
      } else {
        EXPECT_EQ(status, ExitStatus::kFailed);
        EXPECT_FALSE(Exists(waiting)) << out;
        EXPECT_NE(out.find("kveldor-wp: "), std::string::npos);
        ASSERT_EQ(Mail(files), ExitStatus::kDone) << out;
      }
      for (const auto& entry : std::filesystem::directory_iterator(work))
        EXPECT_TRUE(entry.path().filename() == tools::kLogInDelivery ||
                    entry.path().filename() == GetParam()->queue_directory)
            << entry.path();
      ASSERT_EQ(Deliver(), tools::Delivered::kDone) << Notes();
      ASSERT_EQ(Sent(), std::vector<std::vector<std::string>>{Expected()}) << Notes();
    }
  }
  EXPECT_GE(swept, 3);
}

INSTANTIATE_TEST_SUITE_P(BothAdapters, WpMailTest,
                         ::testing::Values(&tools::kFbbSysopAdapter, &tools::kBpqSysopAdapter),
                         [](const ::testing::TestParamInfo<const tools::SysopAdapter*>& param_info) {
                           return std::string(param_info.param == &tools::kBpqSysopAdapter ? "LinBpq" : "Fbb");
                         });

// Which adapter --mail hands the report to, by the configuration files in the
// working directory and --mail-via.
TEST(WpMailAdapterTest, TheWorkingDirectoryOrTheOptionNamesTheAdapter) {
  struct Case {
    bool fbb_conf, bpq_conf;
    const char* via;
    const tools::SysopAdapter* expected;  // null: refused
  };
  const Case kCases[] = {
      {false, false, "", &tools::kFbbSysopAdapter},   // as before LinBPQ had a way
      {true, false, "", &tools::kFbbSysopAdapter},    // kveldor-init's FBB directory
      {false, true, "", &tools::kBpqSysopAdapter},    // kveldor-init --linbpq
      {true, true, "", nullptr},                      // which one cannot be told
      {true, true, "bpq", &tools::kBpqSysopAdapter},  // the option tells
      {true, true, "fbb", &tools::kFbbSysopAdapter},
      {false, true, "fbb", &tools::kFbbSysopAdapter},  // the option wins
      {false, false, "bpq", &tools::kBpqSysopAdapter},
      {false, false, "linbpq", nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string("fbb ") + (c.fbb_conf ? "yes" : "no") + ", bpq " + (c.bpq_conf ? "yes" : "no") +
                 ", via \"" + c.via + "\"");
    test_files::ScratchDirectory dir("wpmailvia");
    if (c.fbb_conf) dir.Write("kveldor-fbb.conf", "dir = " + dir.path() + "\n");
    if (c.bpq_conf) dir.Write("kveldor-bpq.conf", "dir = " + dir.path() + "\n");
    tools::RealToolFiles files;
    WpTool tool;
    tool.store = {dir.path(), "WP/", "-"};
    tool.files = &files;
    std::string error;
    EXPECT_EQ(MailAdapter(tool, c.via, error), c.expected) << error;
    EXPECT_EQ(error.empty(), c.expected != nullptr) << error;
  }
}

}  // namespace
}  // namespace kveldor::wp
