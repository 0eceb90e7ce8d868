/*
 * Checks process stamps against real processes and their texts against a table of wrong ones. The
 * first test takes one child through its whole life, running, killed but not collected, then
 * collected, and asks StampedProcessGone at each stage, so its steps depend on their order. The
 * second writes stamps as text and reads them back.
 */
#include "tools/common/process_stamp.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "tests/support/test_files.h"
#include "tools/testing/faulty_tool_files.h"

namespace kveldor::tools {
namespace {

// A child that sleeps under a command name that reads like more fields, so
// that a count of fields from the front of /proc/PID/stat goes wrong.
pid_t SleepingChild() {
  const pid_t child = fork();
  if (child == 0) {
    // The stat line then reads "PID (a) S 1 2 (b) S ...", where only the last ")" leads to the
    // true state. The name has 11 characters, within the 15 Linux keeps.
    prctl(PR_SET_NAME, "a) S 1 2 (b");
    pause();
    // Keeps the child from ever returning into the test and running the rest of it a second time.
    _exit(0);
  }
  return child;
}

TEST(ProcessStampTest, AStampNamesItsProcessAndOnlyThatOne) {
  RealToolFiles files;
  const pid_t child = SleepingChild();
  ASSERT_GT(child, 0);
  const ProcessStamp live = StampOf(files, child);
  const std::string boot = test_files::ReadFile("/proc/sys/kernel/random/boot_id");
  ASSERT_FALSE(boot.empty()) << "no /proc here";
  EXPECT_EQ(live.boot_id + "\n", boot);
  ASSERT_FALSE(live.start.empty());
  // Equal is allowed, since parent and child may start within the same clock tick.
  EXPECT_GE(std::stoull(live.start), std::stoull(StampOf(files, getpid()).start)) << "a child starts after its parent";

  ProcessStamp other_start = live, other_boot = live, number_only = live, pid_one = live;
  // One tick is enough, as start times are compared for equality and not for order.
  other_start.start = std::to_string(std::stoull(live.start) + 1);
  other_boot.boot_id = "00000000-0000-0000-0000-000000000000";
  number_only.boot_id.clear();
  // Process 1 exists, so it is the differing start time that must give the answer, not a missing
  // process.
  pid_one.pid = 1;
  struct Case {
    const char* what;
    ProcessStamp stamp;
    bool gone;
  };
  const Case cases[] = {
      {"the process itself", live, false},
      {"its number, started at another time", other_start, true},
      {"its number, in another boot", other_boot, true},
      {"its number alone (an older lock)", number_only, false},
      {"process 1 with the child's start time", pid_one, true},
      {"a number no process has", {999999999, live.boot_id, live.start}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(StampedProcessGone(files, c.stamp), c.gone) << c.what;

  // What cannot be read counts as running.
  FaultyToolFiles faulty(files);
  // The first read is the boot id, the second the stat file. other_start counts as gone when both
  // succeed, so false here comes from the failed read.
  for (int n = 1; n <= 2; ++n) {
    faulty.FailAt(n, EIO);
    EXPECT_FALSE(StampedProcessGone(faulty, other_start)) << "read " << n << " failing";
    EXPECT_TRUE(faulty.fired());
  }

  // Ended but not yet collected: a zombie holds nothing.
  kill(child, SIGKILL);
  siginfo_t info{};
  // WNOWAIT waits for the end but leaves the child uncollected, so its /proc entry stays and shows
  // a zombie. The waitpid below then frees the number.
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
  EXPECT_TRUE(StampedProcessGone(files, live)) << "a zombie";
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  EXPECT_TRUE(StampedProcessGone(files, live)) << "collected";
}

TEST(ProcessStampTest, StampTextsReadBackAndNothingElseReads) {
  const ProcessStamp full{4242, "933a2f39-12bd-4a21-bb43-f9d5efa38712", "81633"};
  EXPECT_EQ(StampText(full), "4242 933a2f39-12bd-4a21-bb43-f9d5efa38712 81633");
  // With one part missing both are left out, because ReadStampText takes one word or three, not
  // two.
  EXPECT_EQ(StampText({4242, "", "81633"}), "4242");
  EXPECT_EQ(StampText({4242, full.boot_id, ""}), "4242");

  ProcessStamp read;
  ASSERT_TRUE(ReadStampText(StampText(full) + "\r\n", read));
  EXPECT_EQ(read.pid, full.pid);
  EXPECT_EQ(read.boot_id, full.boot_id);
  EXPECT_EQ(read.start, full.start);
  ASSERT_TRUE(ReadStampText("17\n", read));
  EXPECT_EQ(read.pid, 17);
  EXPECT_EQ(read.boot_id, "");
  EXPECT_EQ(read.start, "");

  // Among these are a number of ten digits where nine are the most, a boot id with a capital
  // letter, and a start time of 21 digits where 20 are the most.
  for (const char* wrong : {"", "\n", "0", "-5", "x17", "1234567890", "17 933a 5 6", "17 933a", "17 933A 5",
                            "17 ../x 5", "17 933a 5x", "17 933a 123456789012345678901"}) {
    // Filled beforehand to show that a refused text leaves the caller's stamp as it was.
    ProcessStamp untouched{9, "b", "1"};
    EXPECT_FALSE(ReadStampText(wrong, untouched)) << '"' << wrong << '"';
    EXPECT_EQ(untouched.pid, 9);
  }
}

}  // namespace
}  // namespace kveldor::tools
