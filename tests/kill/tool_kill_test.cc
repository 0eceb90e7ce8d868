// Kill tests of the tools that change what the server reads: a run is killed
// with SIGKILL at the entry of each of its system calls in turn (strace's
// fault injection), and after every kill what the server would read must be
// the old content or the new, whole and usable; a clean run afterwards must
// bring the new content and leave nothing beside it.
//
//   tool_kill_test callbook <kveldor-callbook> <example callbook directory>
//   tool_kill_test callbook-ised <kveldor-callbook> <example callbook directory> <ISED list>
//     the same for import-ised of a list over that callbook
//     load-records over a callbook built from the examples: after each kill
//     the callbook opens as the server's driver opens it, and every lookup
//     answers as before the load or every one as after it.
//   tool_kill_test wp <kveldor-wp> <example BBS directory> <wp.sys>
//     import-fbb into the example BBS's white pages: after each kill every
//     white-pages file is byte for byte as before the import or as after it.
//   tool_kill_test wp-index <kveldor-wp> <example BBS directory>
//     index over the example BBS's white pages, with one file added since the
//     last index: after each kill SEARCH.IDX is the old index or the new one.
//
// Exits 77 (skipped) when strace is missing or cannot trace here, unless the
// environment sets KVELDOR_REQUIRE_TRACING: then that fails.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "samdriver/callbook_store.h"
#include "tests/support/syscall_kill.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

using kveldor::syscall_kill::ExitedWith;
using kveldor::syscall_kill::KillAt;
using kveldor::syscall_kill::KilledBySigkill;
using kveldor::syscall_kill::Spawn;
using kveldor::test_files::ReadFile;
using kveldor::test_files::WriteFile;

// A file name and its bytes.
using Snapshot = std::map<std::string, std::string>;

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// One tool under test: how to lay out a fresh directory, the command that
// changes it, and what the server would read there.
struct ToolCase {
  std::function<void(const fs::path&)> fresh;
  std::function<std::vector<std::string>(const fs::path&)> command;
  // What the server would read; problems when it could not read it.
  std::function<Snapshot(const fs::path&, std::vector<std::string>&)> read;
  // Whether a name may stay in folder once a clean run is done.
  std::function<bool(const std::string&)> may_stay;
  std::function<fs::path(const fs::path&)> folder;
};

bool IsWhitePagesFile(const std::string& name) {
  return name.size() > 3 && name.compare(name.size() - 3, 3, ".WP") == 0;
}

// Whether each file holds the old or the new bytes (absent where it was absent).
bool OldOrNewPerFile(const Snapshot& now, const Snapshot& old_content, const Snapshot& new_content) {
  std::set<std::string> names;
  for (const auto* s : {&now, &old_content, &new_content})
    for (const auto& [name, bytes] : *s) names.insert(name);
  for (const std::string& name : names) {
    // A file that is not there reads as nothing.
    auto at = [&name](const Snapshot& s) -> const std::string* {
      auto it = s.find(name);
      return it == s.end() ? nullptr : &it->second;
    };
    auto same = [](const std::string* a, const std::string* b) { return a == b || (a && b && *a == *b); };
    if (!same(at(now), at(old_content)) && !same(at(now), at(new_content))) return false;
  }
  return true;
}

int RunKills(const ToolCase& tool, const fs::path& scratch, bool whole_state) {
  const fs::path base = scratch / "baseline";
  tool.fresh(base);
  std::vector<std::string> problems;
  const Snapshot old_content = tool.read(base, problems);
  if (!ExitedWith(Spawn(tool.command(base), base), 0)) {
    std::cerr << "the undisturbed run failed\n";
    return 1;
  }
  const Snapshot new_content = tool.read(base, problems);
  if (!problems.empty() || old_content == new_content) {
    std::cerr << "the undisturbed run changed nothing the server reads\n";
    return 1;
  }
  tool.fresh(base);
  const auto calls = kveldor::syscall_kill::SystemCalls(tool.command(base), base, scratch / "trace.txt");

  int points = 0, failures = 0, old_seen = 0, new_seen = 0;
  const fs::path dir = scratch / "kill";
  for (const auto& [syscall, count] : calls) {
    for (int n = 1; n <= count; ++n) {
      tool.fresh(dir);
      if (!KilledBySigkill(Spawn(KillAt(syscall, n, tool.command(dir)), dir))) continue;
      ++points;
      std::vector<std::string> found;
      const Snapshot after_kill = tool.read(dir, found);
      if (after_kill == old_content) {
        ++old_seen;
      } else if (after_kill == new_content) {
        ++new_seen;
      } else if (whole_state || !OldOrNewPerFile(after_kill, old_content, new_content)) {
        found.push_back("what the server reads is neither the old content nor the new");
      }
      if (!ExitedWith(Spawn(tool.command(dir), dir), 0)) found.push_back("the clean run after the kill failed");
      if (tool.read(dir, found) != new_content) found.push_back("the clean run did not bring the new content");
      for (const std::string& name : Names(tool.folder(dir)))
        if (!tool.may_stay(name)) found.push_back(name + " is left");
      if (!found.empty()) {
        ++failures;
        std::cerr << "FAIL after a kill at " << syscall << " #" << n << ":\n";
        for (const std::string& p : found) std::cerr << "  " << p << "\n";
      }
    }
  }
  std::cout << points << " kill points checked (" << old_seen << " left the old content, " << new_seen << " the new), "
            << failures << " failed\n";
  if (points == 0) {
    std::cerr << "no kill point was reached\n";
    return 1;
  }
  return failures == 0 ? 0 : 1;
}

// The calls the lookups ask for: one the load changes, one it removes, one it
// adds; two the ISED list adds.
const char* const kLookedUp[] = {"N0CALL", "KB9XYZ", "K9NEW", "VA2HEL", "VE3XYZ"};

// With ised_list, the change is import-ised of that list; else load-records.
ToolCase CallbookCase(const fs::path& tool, const fs::path& examples, const fs::path& scratch,
                      const fs::path& ised_list = fs::path()) {
  // The callbook as the examples build it, made once and copied for each run.
  const fs::path made = scratch / "made";
  fs::create_directories(made);
  for (const std::vector<std::string>& args : {std::vector<std::string>{"create"},
                                               {"load-records", (examples / "records.csv").string()},
                                               {"load-xref", (examples / "xref.csv").string()},
                                               {"load-counties", (examples / "counties.csv").string()},
                                               {"set-edition", " Demo 2026 "}}) {
    std::vector<std::string> argv{tool.string(), args[0], (made / "CALLBOOK.DB").string()};
    argv.insert(argv.end(), args.begin() + 1, args.end());
    if (!ExitedWith(Spawn(argv, made), 0)) {
      std::cerr << "could not build the example callbook\n";
      std::exit(1);
    }
  }
  const std::string header =
      ReadFile(examples / "records.csv").substr(0, ReadFile(examples / "records.csv").find('\n') + 1);
  WriteFile(scratch / "new.csv",
            header +
                "N0CALL,T,Larsen,Nina,J,12 Elm St,Minneapolis,MN,55401,1950-03-12,1985-02-01,2030-01-01,0\n"
                "K9NEW,G,Newman,Ann,,1 New Rd,Madison,WI,53703,1990-01-01,,2031-01-01,0\n");
  ToolCase c;
  c.fresh = [made](const fs::path& dir) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(made / "CALLBOOK.DB", dir / "CALLBOOK.DB");
  };
  c.command = [tool, scratch, ised_list](const fs::path& dir) {
    if (!ised_list.empty())
      return std::vector<std::string>{tool.string(), "import-ised", (dir / "CALLBOOK.DB").string(), ised_list.string()};
    return std::vector<std::string>{tool.string(), "load-records", (dir / "CALLBOOK.DB").string(),
                                    (scratch / "new.csv").string()};
  };
  c.read = [](const fs::path& dir, std::vector<std::string>& problems) {
    // Read as the server's driver reads it.
    Snapshot answers;
    kveldor::CallbookReader reader;
    if (!reader.Open((dir / "CALLBOOK.DB").string())) {
      problems.push_back("the callbook does not open: " + reader.failure());
      return answers;
    }
    for (const char* call : kLookedUp) {
      const std::optional<kveldor::CallbookRecord> r = reader.FindRecord(call);
      answers[call] = r ? r->first_name + " " + r->last_name + ", " + r->city : "not held";
    }
    answers["county"] = reader.FindCounty("55401").value_or("none");
    answers["xref"] = reader.FindNewCall("WB6OLD").value_or("none");
    answers["edition"] = reader.edition();
    return answers;
  };
  c.may_stay = [](const std::string& name) { return name == "CALLBOOK.DB" || name == "CALLBOOK.DB.lock"; };
  c.folder = [](const fs::path& dir) { return dir; };
  return c;
}

ToolCase WpCase(const fs::path& tool, const fs::path& example_bbs, const fs::path& wp_sys) {
  ToolCase c;
  c.fresh = [example_bbs](const fs::path& dir) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy(example_bbs, dir / "work", fs::copy_options::recursive);
  };
  c.command = [tool, wp_sys](const fs::path& dir) {
    return std::vector<std::string>{tool.string(), "-C", (dir / "work").string(), "import-fbb", wp_sys.string()};
  };
  c.read = [](const fs::path& dir, std::vector<std::string>&) {
    Snapshot files;
    for (const std::string& name : Names(dir / "work" / "WP"))
      if (IsWhitePagesFile(name)) files[name] = ReadFile(dir / "work" / "WP" / name);
    return files;
  };
  // The tool's audit log stays beside the white pages.
  c.may_stay = [](const std::string& name) { return IsWhitePagesFile(name) || name == "kveldor-wp.log"; };
  c.folder = [](const fs::path& dir) { return dir / "work" / "WP"; };
  return c;
}

// The white pages' files keep one change time, and the index one date, so
// that every fresh copy indexes to the same bytes.
void SettleWhitePages(const fs::path& wp) {
  const timespec fixed[2] = {{1798675200, 0}, {1798675200, 0}};
  for (const std::string& name : Names(wp))
    if (IsWhitePagesFile(name)) utimensat(AT_FDCWD, (wp / name).c_str(), fixed, 0);
}

ToolCase WpIndexCase(const fs::path& tool, const fs::path& example_bbs) {
  ToolCase c;
  c.command = [tool](const fs::path& dir) {
    return std::vector<std::string>{tool.string(), "-C", (dir / "work").string(), "index"};
  };
  c.fresh = [example_bbs, command = c.command](const fs::path& dir) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy(example_bbs, dir / "work", fs::copy_options::recursive);
    SettleWhitePages(dir / "work" / "WP");
    if (!ExitedWith(Spawn(command(dir), dir), 0)) {
      std::cerr << "could not build the first index\n";
      std::exit(1);
    }
    WriteFile(dir / "work" / "WP" / "7S.WP", "C~N0RS Q~N9XX N~Pat Z~61602 L~New Salem, IL\r\n");
    SettleWhitePages(dir / "work" / "WP");
  };
  c.read = [](const fs::path& dir, std::vector<std::string>&) {
    Snapshot files;
    const fs::path index = dir / "work" / "WP" / "SEARCH.IDX";
    if (fs::exists(index)) files["SEARCH.IDX"] = ReadFile(index);
    return files;
  };
  c.may_stay = [](const std::string& name) { return IsWhitePagesFile(name) || name == "SEARCH.IDX"; };
  c.folder = [](const fs::path& dir) { return dir / "work" / "WP"; };
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (!((mode == "callbook" && argc == 4) || (mode == "callbook-ised" && argc == 5) || (mode == "wp" && argc == 5) ||
        (mode == "wp-index" && argc == 4))) {
    std::cerr << "usage: tool_kill_test callbook <kveldor-callbook> <example callbook directory>\n"
                 "       tool_kill_test callbook-ised <kveldor-callbook> <example callbook directory> <ISED list>\n"
                 "       tool_kill_test wp <kveldor-wp> <example BBS directory> <wp.sys>\n"
                 "       tool_kill_test wp-index <kveldor-wp> <example BBS directory>\n";
    return 2;
  }
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  unsetenv("KVELDOR_DIR");
  setenv("SOURCE_DATE_EPOCH", "1798761600", 1);
  const kveldor::test_files::ScratchDirectory scratch("tool-kill");
  if (scratch.path().empty()) return 1;
  if (const int status = kveldor::syscall_kill::TracingUnavailable(scratch.path())) return status;
  const fs::path tool = fs::absolute(argv[2]);
  if (mode == "callbook")
    return RunKills(CallbookCase(tool, fs::absolute(argv[3]), scratch.path()), scratch.path(), true);
  if (mode == "callbook-ised")
    return RunKills(CallbookCase(tool, fs::absolute(argv[3]), scratch.path(), fs::absolute(argv[4])), scratch.path(),
                    true);
  if (mode == "wp-index") return RunKills(WpIndexCase(tool, fs::absolute(argv[3])), scratch.path(), true);
  return RunKills(WpCase(tool, fs::absolute(argv[3]), fs::absolute(argv[4])), scratch.path(), false);
}
