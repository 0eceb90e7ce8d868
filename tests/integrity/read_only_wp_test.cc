// Read-only white pages on the real binary: the example BBS (with one
// white-pages file too short for a record) answered with its white-pages
// folder and files writable, then with the folder 0555 and the
// files 0444 that the server may not write (run as an unprivileged user when
// the test runs as root), then on a read-only bind mount of the folder inside
// a mount namespace of its own. The import file and the log must be the same
// each time, the times in them aside. The server runs with its wall clock two
// minutes ahead (the clock_ahead library preloaded), so the short file written
// just before is one that nobody has changed for long: the server deletes it
// where it may, and leaves a file changed within the last minute alone.
//
//   read_only_wp_test <kveldor binary> <example BBS directory> <clock_ahead library>
// As root both cases must run; a user other than root may lack a mount
// namespace, and that case is then skipped.
#include <sys/stat.h>

#include <iostream>
#include <regex>

#include "tests/integrity/harness.h"

namespace {

using namespace kveldor::harness;

constexpr uid_t kNobody = 65534;

// The import file and the log with their run times blanked.
std::string Outputs(const fs::path& dir) {
  static const std::regex kTime(R"(\d\d-\d\d-\d{4} \d\d:\d\d:\d\d)");
  return std::regex_replace(ReadFile(dir / "TOLMA.OUT") + "=====\r\n" + ReadFile(dir / "KVELDOR.LOG"), kTime,
                            "MM-DD-YYYY HH:MM:SS");
}

// The server, run by env with the clock library preloaded (first in the list
// before ASan's runtime, which is told not to mind).
std::vector<std::string> Server(const fs::path& binary, const fs::path& clock_ahead) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  return {"/usr/bin/env", "LD_PRELOAD=" + clock_ahead.string(), "KVELDOR_CLOCK_AHEAD=120",
          "ASAN_OPTIONS=" + (asan ? std::string(asan) + ":" : std::string()) + "verify_asan_link_order=0",
          binary.string()};
}

std::string ShellWords(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) line += " '" + word + "'";
  return line;
}

// The example with its request file, and WA6ABC's white-pages file too short
// for a record: a lookup deletes it where it may, and is told no where it may not.
constexpr const char* kShortFile = "1C.WP";
void Prepare(const fs::path& example, const fs::path& dir) {
  CopyExample(example, dir);
  fs::copy_file(example / "TOLMA.IN", dir / "TOLMA.IN");
  WriteFile(dir / "WP" / kShortFile, "C~\n");
}

void MakeReadOnly(const fs::path& wp) {
  for (const auto& entry : fs::directory_iterator(wp)) chmod(entry.path().c_str(), 0444);
  chmod(wp.c_str(), 0555);
}

// The first line where two texts differ, for the report.
std::string FirstDifference(const std::string& want, const std::string& got) {
  size_t at = 0;
  while (at < want.size() && at < got.size() && want[at] == got[at]) ++at;
  size_t line_start = want.rfind('\n', at);
  line_start = line_start == std::string::npos ? 0 : line_start + 1;
  auto line = [&](const std::string& text) {
    size_t end = text.find('\r', line_start);
    return line_start >= text.size() ? std::string("(end)") : text.substr(line_start, end - line_start);
  };
  return "expected \"" + line(want) + "\", got \"" + line(got) + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: read_only_wp_test <kveldor binary> <example BBS directory> <clock_ahead library>\n";
    return 2;
  }
  const fs::path example = fs::absolute(argv[2]);
  ScratchDir scratch("readonly");
  // The binary and the library are copied where an unprivileged user can use them.
  const fs::path binary = scratch.path() / "kveldor";
  fs::copy_file(argv[1], binary);
  const fs::path clock_ahead = scratch.path() / "clock_ahead.so";
  fs::copy_file(argv[3], clock_ahead);
  chmod(clock_ahead.c_str(), 0755);
  chmod(scratch.path().c_str(), 0755);
  const std::vector<std::string> server = Server(binary, clock_ahead);

  const fs::path writable = scratch.path() / "writable";
  Prepare(example, writable);
  int status = Spawn(server, writable);
  if (status != 0 || fs::exists(writable / "WP" / kShortFile)) {
    std::cout << "the run on writable white pages ended with " << status << " and "
              << (fs::exists(writable / "WP" / kShortFile) ? "kept" : "deleted") << " the short file\nFAILED\n";
    return 1;
  }
  const std::string want = Outputs(writable);

  int cases = 0, failed = 0;
  auto check = [&](const std::string& label, const fs::path& dir, int ended) {
    ++cases;
    std::string got = Outputs(dir);
    if (!fs::exists(dir / "WP" / kShortFile)) {
      ++failed;
      std::cout << label << ": the short file was deleted from read-only white pages\n";
      return;
    }
    if (ended == 0 && got == want) {
      std::cout << label << ": same replies and log\n";
      return;
    }
    ++failed;
    std::cout << label << ": exit status " << ended << "; " << (got == want ? "same output" : FirstDifference(want, got))
              << "\n";
  };

  // Files the server may read but not write.
  const fs::path files = scratch.path() / "files";
  Prepare(example, files);
  // Root can always make another user and a mount namespace, so there a case
  // that cannot be set up fails rather than skips.
  const bool root = geteuid() == 0;
  if (root && !fs::exists("/usr/bin/setpriv")) {
    ++cases, ++failed;
    std::cout << "read-only files: no setpriv to run the server as another user\n";
  } else if (geteuid() == 0) {
    // Everything but the white pages belongs to the user the server runs as.
    for (const auto& entry : fs::recursive_directory_iterator(files))
      if (entry.path().parent_path().filename() != "WP" && entry.path().filename() != "WP")
        lchown(entry.path().c_str(), kNobody, kNobody);
    lchown(files.c_str(), kNobody, kNobody);
    MakeReadOnly(files / "WP");
    std::vector<std::string> as_nobody = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    as_nobody.insert(as_nobody.end(), server.begin(), server.end());
    check("read-only files, server run as uid 65534", files, Spawn(as_nobody, files));
  } else {
    MakeReadOnly(files / "WP");
    check("read-only files", files, Spawn(server, files));
  }

  // A read-only mount, where even root may not write.
  const fs::path mount = scratch.path() / "mount";
  Prepare(example, mount);
  if (Spawn({"/usr/bin/unshare", "-m", "/bin/true"}, mount) == 0) {
    check("read-only bind mount", mount,
          Spawn({"/usr/bin/unshare", "-m", "/bin/sh", "-c",
                 "mount --make-rprivate / && mount --bind WP WP && mount -o remount,bind,ro WP && exec" +
                     ShellWords(server)},
                mount));
  } else if (root) {
    ++cases, ++failed;
    std::cout << "read-only bind mount: no mount namespace could be made\n";
  } else {
    std::cout << "read-only bind mount: skipped (no mount namespace for this user here)\n";
  }
  std::cout << (failed == 0 ? "PASSED\n" : "FAILED\n");
  return failed == 0 ? 0 : 1;
}
