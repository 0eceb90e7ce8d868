// Read-only white pages on the real binary: the example BBS (with one
// white-pages file too short for a record) answered with its white-pages
// folder and files writable, then in one of two cases:
//   files  the folder 0555 and the files 0444, which the server may not
//          write (run as an unprivileged user when the test runs as root);
//   mount  a read-only bind mount of the folder inside a mount namespace of
//          its own.
// The import file and the log must be the same as on writable white pages,
// the times in them aside. The server runs with its wall clock two minutes
// ahead (the clock_ahead library preloaded), so the short file written just
// before is one that nobody has changed for long: the server deletes it where
// it may, and leaves a file changed within the last minute alone.
//
//   read_only_wp_test <kveldor binary> <example BBS directory> files|mount <clock_ahead library>
// A case that cannot be set up here (root without setpriv or the right to
// change user, a chroot or container without mount namespaces, a user other
// than root for the mount) is skipped (exit 77) with the reason, or fails when
// KVELDOR_REQUIRE_ROOT is set.
#include <sys/stat.h>

#include <cstdlib>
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

// Ends the test as skipped, or as failed where the case is required to run.
int CannotSetUp(const std::string& label, const std::string& reason) {
  if (std::getenv("KVELDOR_REQUIRE_ROOT")) {
    std::cout << label << ": " << reason << ", and KVELDOR_REQUIRE_ROOT is set\nFAILED\n";
    return 1;
  }
  std::cout << label << ": skipped (" << reason << ")\n";
  return 77;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string which = argc == 5 ? argv[3] : "";
  if (which != "files" && which != "mount") {
    std::cerr
        << "usage: read_only_wp_test <kveldor binary> <example BBS directory> files|mount <clock_ahead library>\n";
    return 2;
  }
  const fs::path example = fs::absolute(argv[2]);
  ScratchDir scratch("readonly");
  // The binary and the library are copied where an unprivileged user can use them.
  const fs::path binary = scratch.path() / "kveldor";
  fs::copy_file(argv[1], binary);
  const fs::path clock_ahead = scratch.path() / "clock_ahead.so";
  fs::copy_file(argv[4], clock_ahead);
  chmod(clock_ahead.c_str(), 0755);
  chmod(scratch.path().c_str(), 0755);
  const std::vector<std::string> server = Server(binary, clock_ahead);
  const bool root = geteuid() == 0;
  const fs::path dir = scratch.path() / which;
  Prepare(example, dir);

  // What runs the server on read-only white pages, after a probe that the
  // same set-up works here.
  std::string label;
  std::vector<std::string> run;
  if (which == "files" && !root) {
    label = "read-only files";
    MakeReadOnly(dir / "WP");
    run = server;
  } else if (which == "files") {
    // Root may write anything: the server runs as uid 65534, and everything
    // but the white pages belongs to that user.
    label = "read-only files, server run as uid 65534";
    const std::vector<std::string> as_nobody = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    std::vector<std::string> probe = as_nobody;
    probe.push_back("/bin/true");
    if (!fs::exists(as_nobody[0]) || Spawn(probe, dir) != 0)
      return CannotSetUp(label, "setpriv cannot run a program as uid 65534 here");
    for (const auto& entry : fs::recursive_directory_iterator(dir))
      if (entry.path().parent_path().filename() != "WP" && entry.path().filename() != "WP")
        lchown(entry.path().c_str(), kNobody, kNobody);
    lchown(dir.c_str(), kNobody, kNobody);
    MakeReadOnly(dir / "WP");
    run = as_nobody;
    run.insert(run.end(), server.begin(), server.end());
  } else {
    // A read-only mount, where even root may not write. Mounts made inside
    // the namespace stay there: its mounts are made private first.
    label = "read-only bind mount";
    const std::string mount = "mount --make-rprivate / && mount --bind WP WP && mount -o remount,bind,ro WP";
    if (!fs::exists("/usr/bin/unshare") || Spawn({"/usr/bin/unshare", "-m", "/bin/sh", "-c", mount}, dir) != 0)
      return CannotSetUp(label, root ? "no mount namespace with a read-only bind mount can be made here"
                                     : "a user other than root may not make a mount namespace here");
    run = {"/usr/bin/unshare", "-m", "/bin/sh", "-c", mount + " && exec" + ShellWords(server)};
  }

  const fs::path writable = scratch.path() / "writable";
  Prepare(example, writable);
  int status = Spawn(server, writable);
  if (status != 0 || fs::exists(writable / "WP" / kShortFile)) {
    std::cout << "the run on writable white pages ended with " << status << " and "
              << (fs::exists(writable / "WP" / kShortFile) ? "kept" : "deleted") << " the short file\nFAILED\n";
    return 1;
  }
  const std::string want = Outputs(writable);

  const int ended = Spawn(run, dir);
  const std::string got = Outputs(dir);
  if (!fs::exists(dir / "WP" / kShortFile)) {
    std::cout << label << ": the short file was deleted from read-only white pages\nFAILED\n";
    return 1;
  }
  if (ended != 0 || got != want) {
    std::cout << label << ": exit status " << ended << "; "
              << (got == want ? "same output" : FirstDifference(want, got)) << "\nFAILED\n";
    return 1;
  }
  std::cout << label << ": same replies and log\nPASSED\n";
  return 0;
}
