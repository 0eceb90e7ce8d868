// Power loss: for the example BBS directory, the power goes at the 1st, 2nd,
// ... file operation of a run in turn, until a run ends before the cut. For
// every file set the disk may hold afterwards (only what was synced, all that
// was written, and each unsynced file cut at many lengths over either):
//   - what the import file and the log held before the run is still there;
//   - every request is either still in the request file, unchanged, or its
//     reply is whole in the import file;
//   - the next run ends in order, leaves the import file whole messages and
//     every request answered.
// Once with an import file and a log from earlier runs, once in a directory
// that has neither yet, so that their names too must reach the disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "run/kveldor.h"
#include "testing/power_loss_file_system.h"
#include "tests/support/import_file_check.h"
#include "tests/support/test_platform.h"

namespace kveldor {
namespace {

namespace fs = std::filesystem;

// Every 29th length of an unsynced file: a prime, so the cuts fall at all
// places within the lines, a few in every message of the run.
constexpr size_t kCutStride = 29;

const std::string kOldImport = "SP N0OLD < WPSRV\r\nAccepted > N0OLD \r\n\r\n/EX\r\n";
const std::string kOldLog = "SP Q1BBS < WPSRV\r\nKVELDOR log >12-21-2026 10:00:00\r\n\r\nold entry\r\n";

struct Scenario {
  const char* label;
  std::string old_import, old_log;  // empty: no such file yet
  bool optout = false;              // removals on and a removal request
};

const std::string kQueueName = "WP\\OPTOUT.Q";
const std::string kQueueLine = "N0OPT 12-22-2026 13:45:00 SP WPSRV < N0OPT $78_Q1BBS\r\n";

// Every line of the removal queue is the request's line or, torn by a cut,
// the start of it, never two run together; count gets the whole ones.
void CheckQueue(const std::string& queue, int& count) {
  count = 0;
  for (size_t start = 0; start < queue.size();) {
    size_t end = queue.find('\n', start);
    const std::string line = queue.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
    start = end == std::string::npos ? queue.size() : end + 1;
    if (line == kQueueLine) {
      ++count;
      continue;
    }
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    EXPECT_EQ(kQueueLine.compare(0, text.size(), text), 0) << "not a line of its own: " << line;
  }
}

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.label; }

void LoadScenario(const Scenario& scenario, MemoryFileSystem& files) {
  const fs::path root = KVELDOR_EXAMPLE_BBS;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_directory()) files.AddDirectory(fs::relative(entry.path(), root).string());
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files.SetFile(fs::relative(entry.path(), root).string(), std::string(std::istreambuf_iterator<char>(in), {}));
  }
  if (!scenario.old_import.empty()) files.SetFile("TOLMA.OUT", scenario.old_import);
  if (!scenario.old_log.empty()) files.SetFile("KVELDOR.LOG", scenario.old_log);
  if (scenario.optout) {
    files.SetFile("kveldor.conf", "optout = on\n");
    files.SetFile("TOLMA.IN", files.Content("TOLMA.IN") + "SP WPSRV < N0OPT $78_Q1BBS\r\nWP REMOVE\r\n/EX\r\n");
  }
}

std::string HeadAndSubject(const std::string& message) {
  size_t second = message.find('\n', message.find('\n') + 1);
  return message.substr(0, second);
}

// Head and subject lines of the whole messages of an import file.
std::multiset<std::string> Replies(const std::string& import, std::vector<std::string>* problems = nullptr) {
  test_support::ImportFileCheck check = test_support::CheckImportFile(import);
  if (problems) *problems = check.problems;
  std::multiset<std::string> replies;
  for (const std::string& message : check.messages) replies.insert(HeadAndSubject(message));
  return replies;
}

class PowerLossSweep : public testing::TestWithParam<Scenario> {};

TEST_P(PowerLossSweep, EveryRequestIsStillThereOrAnsweredWhole) {
  const Scenario& scenario = GetParam();
  MemoryFileSystem start;
  LoadScenario(scenario, start);
  const std::string requests = start.Content("TOLMA.IN");

  // An undisturbed run: the replies every request must end up with, and the
  // number of operations to cut at.
  std::set<std::string> wanted;
  int operations = 0;
  {
    MemoryFileSystem files;
    LoadScenario(scenario, files);
    PowerLossFileSystem disk(files);
    TestPlatform t(&disk);
    ASSERT_EQ(RunKveldor(t.platform, ""), ExitStatus::kOk);
    operations = disk.operations();
    for (const std::string& reply : Replies(files.Content("TOLMA.OUT").substr(scenario.old_import.size())))
      if (reply.find(" < WPSRV\n") != std::string::npos) wanted.insert(reply);
    ASSERT_GT(wanted.size(), 3u);
  }

  // Many cut points leave the disk the same (reads change nothing): each file
  // set is checked once.
  std::set<std::map<std::string, std::string>> seen;
  int outcomes = 0, requests_kept = 0;
  for (int cut_at = 1; cut_at <= operations; ++cut_at) {
    MemoryFileSystem files;
    LoadScenario(scenario, files);
    PowerLossFileSystem disk(files);
    disk.CutAt(cut_at);
    {
      TestPlatform t(&disk);
      EXPECT_THROW(RunKveldor(t.platform, ""), PowerCut) << "cut at operation " << cut_at;
    }
    for (const PowerLossFileSystem::Outcome& outcome : disk.Outcomes(kCutStride)) {
      if (!seen.insert(outcome.files).second) continue;
      SCOPED_TRACE("cut at operation " + std::to_string(cut_at) + " of " + std::to_string(operations) + ", " +
                   outcome.label);
      ++outcomes;
      MemoryFileSystem after;
      disk.Restore(outcome, after);
      const std::string import = after.Has("TOLMA.OUT") ? after.Content("TOLMA.OUT") : std::string();
      ASSERT_EQ(import.substr(0, scenario.old_import.size()), scenario.old_import);
      if (!scenario.old_log.empty()) {
        ASSERT_EQ(after.Content("KVELDOR.LOG").substr(0, scenario.old_log.size()), scenario.old_log);
      }

      if (after.Has("TOLMA.IN")) {
        ASSERT_EQ(after.Content("TOLMA.IN"), requests);
        ++requests_kept;
      } else {
        if (scenario.optout) {
          int whole = 0;
          CheckQueue(after.Has(kQueueName) ? after.Content(kQueueName) : std::string(), whole);
          EXPECT_EQ(whole, 1) << "the requests are gone: the removal must be on the disk whole";
        }
        // The requests are gone, so every reply must be on the disk whole.
        const std::multiset<std::string> have = Replies(import.substr(scenario.old_import.size()));
        for (const std::string& reply : wanted) ASSERT_TRUE(have.count(reply)) << "lost with its request:\n" << reply;
      }

      // The next run repairs what the cut tore and answers what is left.
      TestPlatform next(&after);
      ASSERT_EQ(RunKveldor(next.platform, ""), ExitStatus::kOk);
      EXPECT_FALSE(after.Has("TOLMA.IN"));
      EXPECT_FALSE(after.Has("ERROR.LOG"));
      const std::string repaired = after.Content("TOLMA.OUT");
      ASSERT_EQ(repaired.substr(0, scenario.old_import.size()), scenario.old_import);
      std::vector<std::string> problems;
      const std::multiset<std::string> have = Replies(repaired.substr(scenario.old_import.size()), &problems);
      for (const std::string& problem : problems) ADD_FAILURE() << problem;
      for (const std::string& reply : wanted) ASSERT_TRUE(have.count(reply)) << "never answered:\n" << reply;
      if (scenario.optout) {
        int whole = 0;
        CheckQueue(after.Has(kQueueName) ? after.Content(kQueueName) : std::string(), whole);
        EXPECT_GE(whole, 1) << "the removal is lost";
      }
    }
  }
  // The sweep must have cut the run both while the requests were still there
  // and after they were gone.
  EXPECT_GT(operations, 20);
  EXPECT_GT(requests_kept, 0);
  EXPECT_LT(requests_kept, outcomes);
  std::cout << scenario.label << ": " << operations << " cut points, " << outcomes << " different disk outcomes\n";
}

INSTANTIATE_TEST_SUITE_P(Directories, PowerLossSweep,
                         testing::Values(Scenario{"EarlierRuns", kOldImport, kOldLog}, Scenario{"NewDirectory", "", ""},
                                         Scenario{"EarlierRunsWithARemoval", kOldImport, kOldLog, true}),
                         [](const testing::TestParamInfo<Scenario>& param) { return std::string(param.param.label); });

}  // namespace
}  // namespace kveldor
