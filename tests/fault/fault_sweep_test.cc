// Fault injection: for the example BBS directory, make the 1st, 2nd, ... file
// operation of a run fail in turn, for each error class, until a run passes
// untouched. After every run: no crash, the documented outcome, what the
// import file and the log held before is still there, only whole messages are
// in the import file, a failed run leaves no empty import file it made, and a
// clean run afterwards leaves every request answered. Once with an import file
// and a log from earlier runs, once in a directory that has neither yet.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "platform/error.h"
#include "run/kveldor.h"
#include "testing/faulty_file_system.h"
#include "tests/support/import_file_check.h"
#include "tests/support/test_files.h"
#include "tests/support/test_platform.h"

namespace kveldor {
namespace {

namespace fs = std::filesystem;

const std::string kOldImport = "SP N0OLD < WPSRV\r\nAccepted > N0OLD \r\n\r\n/EX\r\n";
const std::string kOldLog = "SP Q1BBS < WPSRV\r\nKVELDOR log >12-21-2026 10:00:00\r\n\r\nold entry\r\n";

struct Scenario {
  const char* label;
  std::string old_import, old_log;  // empty: no such file yet
  bool search = false;              // searches on, a search index of the white pages and a search message
  bool optout = false;              // removals on and a removal request
};

const std::string kQueueLine = "N0OPT 12-22-2026 13:45:00 SP WPSRV < N0OPT-2 $78_Q1BBS\r\n";

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.label; }

// The example BBS directory with the scenario's files; with search, a search
// index of its white pages (built once by kveldor-wp index).
void LoadScenario(const Scenario& scenario, MemoryFileSystem& files) {
  const fs::path root = KVELDOR_EXAMPLE_BBS;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    files.SetFile(fs::relative(entry.path(), root).string(), test_files::ReadFile(entry.path()));
  }
  if (!scenario.old_import.empty()) files.SetFile("TOLMA.OUT", scenario.old_import);
  if (!scenario.old_log.empty()) files.SetFile("KVELDOR.LOG", scenario.old_log);
  if (scenario.optout) {
    files.SetFile("kveldor.conf", "optout = on\n");
    files.SetFile("TOLMA.IN",
                  files.Content("TOLMA.IN") + "SP WPSRV < N0OPT-2 $78_Q1BBS\r\nWP REMOVE\r\nplease\r\n/EX\r\n");
  }
  if (!scenario.search) return;
  static const std::string index = [root] {
    test_files::ScratchDirectory dir("fault-index");
    fs::copy(root, dir.path(), fs::copy_options::recursive);
    const std::string command = std::string(KVELDOR_WP_TOOL) + " -C " + dir.path() + " index >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return dir.Read("WP/SEARCH.IDX");
  }();
  files.SetFile("WP\\SEARCH.IDX", index);
  files.SetFile("kveldor.conf", "search = on\n");
  files.SetFile("TOLMA.IN",
                files.Content("TOLMA.IN") +
                    "SP WPSRV < N0CALL $77_Q1BBS\r\nSEARCH\r\nCALL W1AW*\r\nNAME Hank\r\nQTH Nowhere\r\n/EX\r\n");
}

// The messages of an import file; fails the test when the text is not a
// sequence of whole messages (head line "SP ..." to end line "/EX").
std::vector<std::string> WholeMessages(const std::string& text, const std::set<std::string>& ignore) {
  test_support::ImportFileCheck check = test_support::CheckImportFile(text, ignore);
  for (const std::string& problem : check.problems) ADD_FAILURE() << problem;
  return check.messages;
}

std::string HeadAndSubject(const std::string& message) {
  size_t second = message.find('\n', message.find('\n') + 1);
  return message.substr(0, second);
}

void RunOnce(MemoryFileSystem& files, int fail_at, ErrorNumber error_number, int& status, bool& fired) {
  FaultyFileSystem faulty(files);
  faulty.FailAt(fail_at, error_number);
  TestPlatform t(&faulty);
  status = ToInt(RunKveldor(t.platform, ""));
  fired = faulty.fired();
}

class FaultSweep : public testing::TestWithParam<Scenario> {};

// With a search among the requests, a search index or white-pages file that
// fails costs a search line its answer, never a request its reply.
TEST_P(FaultSweep, EveryOperationFailingInTurnLosesNothing) {
  const Scenario& scenario = GetParam();
  const size_t old_import = scenario.old_import.size();
  // A clean run gives the messages every request must end up with.
  MemoryFileSystem clean;
  LoadScenario(scenario, clean);
  std::set<std::string> rotating_lines;
  {
    auto in = clean.OpenText("ROTATE.TRL");
    in->ReadLine();
    while (!in->AtEnd()) rotating_lines.insert(in->ReadLine());
  }
  int status = 0;
  bool fired = false;
  RunOnce(clean, 0, ErrorNumber{}, status, fired);
  ASSERT_EQ(status, 0);
  const auto wanted = WholeMessages(clean.Content("TOLMA.OUT").substr(old_import), rotating_lines);
  ASSERT_GT(wanted.size(), 5u);

  for (ErrorNumber error_number : {err::kFileNotFound, err::kPermissionDenied, err::kDiskFull, err::kDeviceIo}) {
    int runs = 0;
    for (int fail_at = 1;; ++fail_at) {
      SCOPED_TRACE("error " + std::to_string(ToInt(error_number)) + " at operation " + std::to_string(fail_at));
      MemoryFileSystem files;
      LoadScenario(scenario, files);
      RunOnce(files, fail_at, error_number, status, fired);
      if (!fired) break;  // the run passed through untouched: the sweep is complete
      ++runs;

      ASSERT_TRUE(status == 0 || status == 1) << status;
      const std::string import = files.Content("TOLMA.OUT");
      ASSERT_EQ(import.substr(0, old_import), scenario.old_import);
      ASSERT_EQ(files.Content("KVELDOR.LOG").substr(0, scenario.old_log.size()), scenario.old_log);
      WholeMessages(import.substr(old_import), rotating_lines);
      if (status == 1) {
        EXPECT_TRUE(files.Has("TOLMA.IN"));
        EXPECT_FALSE(files.Has("TOLMA.OUT") && import.empty()) << "an empty import file is left";
        const std::string report = files.Content("ERROR.LOG");
        EXPECT_EQ(report.substr(0, report.find("\r\n")),
                  "*** Kveldor *** Execution error # " + std::to_string(ToInt(error_number)));
      } else {
        EXPECT_FALSE(files.Has("ERROR.LOG"));
      }

      // The next run, with nothing failing, answers what is left.
      if (files.Has("TOLMA.IN")) {
        RunOnce(files, 0, ErrorNumber{}, status, fired);
        EXPECT_EQ(status, 0);
      }
      // A white-pages lookup or rotation step that failed was handled where it
      // happened and changed that reply's body, so replies are matched by their
      // head and subject lines.
      // A kveldor.conf that cannot be read turns searches and removals off for
      // the run, so such a message may get the reply it gets without them: the
      // one to its sender stands for it.
      std::set<std::string> have;
      for (const std::string& message : WholeMessages(files.Content("TOLMA.OUT").substr(old_import), rotating_lines)) {
        have.insert(HeadAndSubject(message));
        have.insert(message.substr(0, message.find('\n')));
      }
      for (const std::string& message : wanted) {
        if (message.find(" < WPSRV\n") == std::string::npos) continue;  // forward messages may rightly be gone
        const bool searched = message.find("\nAccepted > Wpage search\n") != std::string::npos ||
                              message.find("\nAccepted > Wpage removal\n") != std::string::npos;
        EXPECT_TRUE(have.count(searched ? message.substr(0, message.find('\n')) : HeadAndSubject(message)))
            << "no reply for:\n"
            << message;
      }
      // A removal the reply says was taken is in the queue, in whole lines only
      // (a request answered again may stand there twice).
      if (scenario.optout) {
        const std::string queue = files.Has("WP\\OPTOUT.Q") ? files.Content("WP\\OPTOUT.Q") : "";
        for (size_t at = 0; at < queue.size(); at += kQueueLine.size())
          ASSERT_EQ(queue.substr(at, kQueueLine.size()), kQueueLine) << queue;
        const bool taken = files.Content("TOLMA.OUT").find("\r\nAccepted > Wpage removal\r\n") != std::string::npos;
        EXPECT_EQ(taken, !queue.empty()) << queue;
      }
      if (testing::Test::HasFailure()) return;
    }
    EXPECT_GT(runs, 20) << "the sweep should have failed many operations";
  }
}

INSTANTIATE_TEST_SUITE_P(Directories, FaultSweep,
                         testing::Values(Scenario{"EarlierRuns", kOldImport, kOldLog}, Scenario{"NewDirectory", "", ""},
                                         Scenario{"EarlierRunsWithASearch", kOldImport, kOldLog, true},
                                         Scenario{"EarlierRunsWithARemoval", kOldImport, kOldLog, false, true}),
                         [](const testing::TestParamInfo<Scenario>& param) { return std::string(param.param.label); });

}  // namespace
}  // namespace kveldor
