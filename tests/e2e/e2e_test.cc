// End-to-end cases: each folder under cases/ holds input/ (a BBS directory)
// and expected/ (every file the directory must hold after the run, byte for
// byte). Optional files beside them:
//   args             the command tail
//   env              NAME=VALUE lines for the environment ({case} stands for
//                    the case folder)
//   memory           the free-memory figure
//   expected_status  the exit status (default 0)
//   expected_screen  the screen rows after the run (trailing blanks removed,
//                    empty rows left out), "row: text" per line
//   callbook/        records.csv, xref.csv, counties.csv (the callbook tool's
//                    formats), amateur_delim.txt (ISED's list, for import-ised),
//                    optional edition and capabilities: a callbook is
//                    built from them with kveldor-callbook outside the BBS
//                    directory and SAMAPI_DB names it
//   index            the search index is built with kveldor-wp index before
//                    the run, dated the number of seconds it holds; the run
//                    must leave it as it was, and it is not compared
//   after_index/     files copied into the BBS directory after the index was
//                    built (white pages the index does not know)
// Set KVELDOR_UPDATE_EXPECTED=1 to write what the run left as the expected
// files of a case (then read every changed byte before committing it).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "platform/real_file_system.h"
#include "platform/system_services.h"
#include "run/kveldor.h"
#include "samdriver/resident_driver.h"
#include "testing/observed_file_system.h"
#include "tests/support/test_files.h"
#include "tests/support/test_platform.h"

namespace kveldor {
namespace {

namespace fs = std::filesystem;

using test_files::ReadFile;

std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = ReadFile(entry.path());
    else if (entry.is_directory() && fs::is_empty(entry.path()))
      files[fs::relative(entry.path(), root).string() + "/"] = "";
  }
  return files;
}

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

std::string Visible(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    if (c == '\r') out += "<CR>";
    else if (c == '\n') out += "<LF>\n";
    else out += c;
  }
  return out;
}

// Runs a tool with the arguments and one more environment variable (when
// given); true when it exits 0.
bool Tool(std::vector<std::string> args, const std::string& variable = std::string()) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    if (!variable.empty()) putenv(const_cast<char*>(variable.c_str()));
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool CallbookTool(std::vector<std::string> args) {
  args.insert(args.begin(), KVELDOR_CALLBOOK_TOOL);
  return Tool(std::move(args));
}

std::vector<std::string> Cases() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(KVELDOR_E2E_CASES))
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The inputs are copied in just before the run, so their change times are
// new; they stand for files that have lain in place for long, and a
// white-pages file too short for a record goes as it would then.
class SettledFiles : public ObservedFileSystem {
 public:
  using ObservedFileSystem::ObservedFileSystem;
  void Before() override {}
  bool RemoveIfUnchangedFor(const std::string& name, const FileIdentity& file, int) override {
    return ObservedFileSystem::RemoveIfUnchangedFor(name, file, 0);
  }
};

class EndToEnd : public testing::TestWithParam<std::string> {};

TEST_P(EndToEnd, LeavesTheExpectedFiles) {
  const fs::path case_dir = fs::path(KVELDOR_E2E_CASES) / GetParam();
  char pattern[] = "/tmp/kveldor-e2e-XXXXXX";
  const fs::path work = mkdtemp(pattern);
  fs::copy(case_dir / "input", work, fs::copy_options::recursive);

  RealFileSystem real_files(work.string());
  SettledFiles files(real_files);
  TestPlatform t(&files);
  if (fs::exists(case_dir / "memory")) t.memory.Set(std::stoll(ReadFile(case_dir / "memory")));
  if (fs::exists(case_dir / "env")) {
    std::istringstream lines(ReadFile(case_dir / "env"));
    for (std::string line; std::getline(lines, line);) {
      size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      std::string value = line.substr(eq + 1);
      size_t at = value.find("{case}");
      if (at != std::string::npos) value.replace(at, 6, case_dir.string());
      t.environment.values[line.substr(0, eq)] = value;
    }
  }
  const fs::path callbook = case_dir / "callbook";
  const std::string callbook_db = work.string() + ".db";
  if (fs::exists(callbook)) {
    ASSERT_TRUE(CallbookTool({"create", callbook_db}));
    for (const auto& [command, file] : {std::pair{"load-records", "records.csv"}, std::pair{"load-xref", "xref.csv"},
                                        std::pair{"load-counties", "counties.csv"}}) {
      if (fs::exists(callbook / file)) {
        ASSERT_TRUE(CallbookTool({command, callbook_db, (callbook / file).string()}));
      }
    }
    if (fs::exists(callbook / "amateur_delim.txt")) {
      ASSERT_TRUE(CallbookTool({"import-ised", callbook_db, (callbook / "amateur_delim.txt").string()}));
    }
    if (fs::exists(callbook / "edition")) {
      std::string edition = ReadFile(callbook / "edition");
      if (!edition.empty() && edition.back() == '\n') edition.pop_back();
      ASSERT_TRUE(CallbookTool({"set-edition", callbook_db, edition}));
    }
    if (fs::exists(callbook / "capabilities")) {
      ASSERT_TRUE(CallbookTool({"set-capabilities", callbook_db, Trim(ReadFile(callbook / "capabilities"))}));
    }
    t.environment.values["SAMAPI_DB"] = callbook_db;
  }
  std::string index_name, index_bytes;
  if (fs::exists(case_dir / "index")) {
    ASSERT_TRUE(Tool({KVELDOR_WP_TOOL, "-C", work.string(), "index"},
                     "SOURCE_DATE_EPOCH=" + Trim(ReadFile(case_dir / "index"))));
    for (const auto& entry : fs::recursive_directory_iterator(work))
      if (entry.path().filename() == "SEARCH.IDX") index_name = entry.path().string();
    ASSERT_FALSE(index_name.empty());
    index_bytes = ReadFile(index_name);
    if (fs::exists(case_dir / "after_index"))
      fs::copy(case_dir / "after_index", work, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
  ResidentSamDriver driver(t.environment);
  Platform platform{files, t.screen, t.clock, t.memory, t.environment, driver};
  const std::string args = fs::exists(case_dir / "args") ? Trim(ReadFile(case_dir / "args")) : "";
  const int status = ToInt(RunKveldor(platform, args));
  if (!index_name.empty()) {
    // The server only ever reads the index.
    EXPECT_EQ(ReadFile(index_name), index_bytes);
    fs::remove(index_name);
  }

  std::string screen;
  for (int row = 1; row <= ScreenConsole::kRows; ++row)
    if (!t.screen.Row(row).empty()) screen += std::to_string(row) + ": " + t.screen.Row(row) + "\n";

  const auto actual = Tree(work);
  if (std::getenv("KVELDOR_UPDATE_EXPECTED")) {
    fs::remove_all(case_dir / "expected");
    fs::create_directories(case_dir / "expected");
    for (const auto& [name, bytes] : actual) {
      if (name.back() == '/') {
        fs::create_directories(case_dir / "expected" / name);
        continue;
      }
      fs::create_directories((case_dir / "expected" / name).parent_path());
      std::ofstream(case_dir / "expected" / name, std::ios::binary) << bytes;
    }
    std::ofstream(case_dir / "expected_status") << status << "\n";
    std::ofstream(case_dir / "expected_screen") << screen;
  }

  const int expected_status =
      fs::exists(case_dir / "expected_status") ? std::stoi(ReadFile(case_dir / "expected_status")) : 0;
  EXPECT_EQ(status, expected_status);
  const auto expected = Tree(case_dir / "expected");
  std::set<std::string> names;
  for (const auto& [name, bytes] : expected) names.insert(name);
  for (const auto& [name, bytes] : actual) names.insert(name);
  for (const std::string& name : names) {
    auto e = expected.find(name), a = actual.find(name);
    if (e == expected.end()) {
      ADD_FAILURE() << name << " was left but is not expected";
    } else if (a == actual.end()) {
      ADD_FAILURE() << name << " is expected but was not left";
    } else {
      EXPECT_EQ(Visible(a->second), Visible(e->second)) << "in " << name;
    }
  }
  if (fs::exists(case_dir / "expected_screen")) {
    EXPECT_EQ(screen, ReadFile(case_dir / "expected_screen"));
  }
  fs::remove_all(work);
  fs::remove(work.string() + ".db");
}

INSTANTIATE_TEST_SUITE_P(Cases, EndToEnd, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<std::string>& param) {
                           std::string name = param.param;
                           for (char& c : name)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
}  // namespace kveldor
