// Kill test of kveldor-bpq: a pass over an export of LinBPQ's twin is killed
// with SIGKILL at the entry of each of its system calls in turn (strace's
// fault injection; the server it runs is traced and killed too), then passes
// run to the end, each after a forwarding cycle of the twin. Then the
// request must have been answered once: the user holds one reply, the forward
// message is there once, the twin met no line it could not take (a reply
// offered again may be refused by its BID, never stored twice), and no
// working file is left.
//
//   bpq_kill_test <kveldor-bpq> <kveldor> <example BBS directory>
// Exits 77 (skipped) when strace is missing or cannot trace here, unless the
// environment sets KVELDOR_REQUIRE_TRACING (as CI does): then that fails.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/syscall_kill.h"
#include "tests/support/test_files.h"
#include "tools/bpq/testing/bpq_twin.h"

namespace fs = std::filesystem;

namespace {

using kveldor::bpq::testing::BpqTwin;
using kveldor::syscall_kill::ExitedWith;
using kveldor::syscall_kill::KillAt;
using kveldor::syscall_kill::Spawn;
using kveldor::test_files::WriteFile;

struct Scene {
  fs::path dir;
  std::string conf;
  BpqTwin twin;
};

// A fresh working directory, LinBPQ's folder, the adapter's configuration,
// and a request in the export file.
Scene Fresh(const fs::path& scratch, const fs::path& example, const std::string& server) {
  const fs::path dir = scratch / "scene";
  fs::remove_all(dir);
  fs::create_directories(dir / "wpsrv");
  fs::copy(example, dir / "work", fs::copy_options::recursive);
  fs::remove(dir / "work" / "TOLMA.IN");
  const std::string conf = (dir / "kveldor-bpq.conf").string();
  WriteFile(conf, "dir = work\nexport = wpsrv/bpq-out.txt\nimport = wpsrv/bpq-in.txt\nkveldor = " + server +
                      "\nsettle = 0\nimport_wait = 0\n");
  Scene scene{dir, conf,
              BpqTwin("Q2BBS", "WPSRV", (dir / "wpsrv/bpq-out.txt").string(), (dir / "wpsrv/bpq-in.txt").string())};
  // Not on file: a reply and a forward message, each with a BID of its own.
  scene.twin.Post("N0ABC", "WPSRV", "K7NOT", {"Please send the white pages entry for K7NOT."});
  scene.twin.Export();
  return scene;
}

// Passes to the end, each after a forwarding cycle; what is wrong.
std::vector<std::string> FinishAndCheck(Scene& scene, const std::string& adapter) {
  std::vector<std::string> problems;
  for (int pass = 0; pass < 3; ++pass) {
    const int status = Spawn({adapter, scene.conf}, scene.dir);
    if (!ExitedWith(status, 0))
      problems.push_back("a pass after the kill ended with wait status " + std::to_string(status));
    scene.twin.Cycle();
  }
  const std::map<std::string, size_t> want{{"N0ABC", 1}, {"WP", 1}};
  for (const auto& [to, count] : want)
    if (scene.twin.For(to).size() != count)
      problems.push_back(to + " holds " + std::to_string(scene.twin.For(to).size()) + " messages, not " +
                         std::to_string(count));
  for (const std::string& line : scene.twin.log)
    if (line.rfind("Imported ", 0) != 0 && line.rfind("NO - BID ", 0) != 0) problems.push_back("LinBPQ: " + line);
  for (const char* left :
       {"work/BPQ.IN", "work/BPQ.OUT", "work/BPQ.SEND", "work/BPQ.REJ", "wpsrv/bpq-in.txt", "wpsrv/bpq-out.txt.taken"})
    if (fs::exists(scene.dir / left)) problems.push_back(std::string(left) + " is still there");
  return problems;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: bpq_kill_test <kveldor-bpq> <kveldor> <example BBS directory>\n";
    return 2;
  }
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  const std::string adapter = fs::absolute(argv[1]).string(), server = fs::absolute(argv[2]).string();
  const fs::path example = fs::absolute(argv[3]);
  kveldor::test_files::ScratchDirectory scratch_dir("bpq-kill");
  if (scratch_dir.path().empty()) return 1;
  const fs::path scratch = scratch_dir.path();

  if (const int status = kveldor::syscall_kill::TracingUnavailable(scratch)) return status;

  // Which system calls an undisturbed pass makes how often.
  std::map<std::string, int> calls;
  {
    Scene scene = Fresh(scratch, example, server);
    calls = kveldor::syscall_kill::SystemCalls({adapter, scene.conf}, scene.dir, scratch / "trace.txt");
    const std::vector<std::string> problems = FinishAndCheck(scene, adapter);
    if (!problems.empty()) {
      std::cerr << "the undisturbed pass failed: " << problems[0] << "\n";
      return 1;
    }
    if (calls["rename"] + calls["renameat"] + calls["renameat2"] == 0 || calls["link"] + calls["linkat"] == 0) {
      std::cerr << "the traced pass made no renames or links\n";
      return 1;
    }
  }

  int points = 0, failures = 0;
  for (const auto& [syscall, count] : calls) {
    for (int n = 1; n <= count; ++n) {
      Scene scene = Fresh(scratch, example, server);
      const int status = Spawn(KillAt(syscall, n, {adapter, scene.conf}), scene.dir);
      if (ExitedWith(status, 0)) continue;  // no such call was made: nothing was killed
      ++points;
      const std::vector<std::string> problems = FinishAndCheck(scene, adapter);
      if (problems.empty()) continue;
      ++failures;
      std::cerr << "FAIL after a kill at " << syscall << " #" << n << ":\n";
      for (const std::string& p : problems) std::cerr << "  " << p << "\n";
    }
  }
  std::cout << points << " kill points checked, " << failures << " failed\n";
  if (points == 0) {
    std::cerr << "no pass was killed\n";
    return 1;
  }
  return failures == 0 ? 0 : 1;
}
