/*
 * Checks the state text by round trips and malformed lines, the end of a deletion's period, and
 * the state file under failures. The file tests work in a scratch directory and wrap the real file
 * operations in FaultyToolFiles, which fails one chosen operation and tells through fired()
 * whether that point was reached.
 */
#include "tools/wp/wp_state.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "tests/support/test_files.h"
#include "tools/testing/faulty_tool_files.h"

namespace kveldor::wp {
namespace {

TEST(WpStateTest, ReadsBackWhatItWritesAndKeepsLinesItCannotRead) {
  WpState state;
  state.locks["W9ABC"] = 1798934400;
  state.deletions["K5XY"] = {1798934400, 0, "sysop", ""};
  // The reason holds a line end followed by a well-formed deletion, which would take effect if
  // written raw. The period is 1799539200 - 1798934400 = 604800 seconds, seven days.
  state.deletions["N0ZZ"] = {1798934400, 1799539200, "opt-out", "asked by mail\r\ndelete W1AW 0 0 sysop"};
  state.blocks["*BBS"] = 1798934400;
  state.other_lines = {"lock w9abc 1", "a note\nlock W1AW 5"};
  const std::string text = FormatWpState(state);
  // A reason or a kept line never becomes a line of its own.
  EXPECT_EQ(text.find("\ndelete W1AW"), std::string::npos) << text;
  EXPECT_EQ(text.find("\nlock W1AW"), std::string::npos) << text;

  WpState back;
  ParseWpState(text, back);
  EXPECT_EQ(back.locks, state.locks);
  EXPECT_EQ(back.blocks, state.blocks);
  ASSERT_EQ(back.deletions.size(), 2u);
  EXPECT_EQ(back.deletions["N0ZZ"].until, 1799539200);
  EXPECT_EQ(back.deletions["N0ZZ"].source, "opt-out");
  // CR and LF each become one blank, hence the two after "mail".
  EXPECT_EQ(back.deletions["N0ZZ"].reason, "asked by mail  delete W1AW 0 0 sysop");
  EXPECT_EQ(back.deletions["K5XY"].reason, "");
  EXPECT_EQ(back.other_lines, (std::vector<std::string>{"lock w9abc 1", "a note lock W1AW 5"}));
  EXPECT_EQ(FormatWpState(back), text);
}

// Each of the eight lines fails a check, such as a missing or negative time, an UNTIL that is no
// number or a source in capitals, and must turn up in other_lines instead of being lost.
TEST(WpStateTest, RefusesMalformedItems) {
  WpState state;
  ParseWpState(
      "lock W9ABC\nlock W9ABC -5\nlock ../x 5\ndelete W9ABC 5 x sysop\ndelete W9ABC 5 6 SYSOP\n"
      "block w1* 5\nblock W1/AW 5\n\xff\xfe\n",
      state);
  EXPECT_TRUE(state.locks.empty());
  EXPECT_TRUE(state.deletions.empty());
  EXPECT_TRUE(state.blocks.empty());
  EXPECT_EQ(state.other_lines.size(), 8u);
}

// Control characters read as blanks, as they are written back: a line
// means the same before and after a rewrite.
TEST(WpStateTest, ALineMeansTheSameAfterARewrite) {
  WpState state, again;
  // The length is given because a plain C string would end at the first NUL: 16 bytes for the
  // first line and 13 for the second make 29.
  ParseWpState(std::string("lock W9ABC \0\0 5\nblock\t*BBS 7\n", 29), state);
  EXPECT_EQ(state.locks, (std::map<std::string, int64_t>{{"W9ABC", 5}}));
  EXPECT_EQ(state.blocks, (std::map<std::string, int64_t>{{"*BBS", 7}}));
  ParseWpState(FormatWpState(state), again);
  EXPECT_EQ(again.locks, state.locks);
  EXPECT_EQ(again.blocks, state.blocks);
}

TEST(WpStateTest, ADeletionHoldsUntilItsPeriodEnds) {
  WpState state;
  state.deletions["K5XY"] = {100, 0, "sysop", ""};
  state.deletions["N0ZZ"] = {100, 200, "sysop", ""};
  EXPECT_NE(DeletionOf(state, "K5XY", 1'000'000'000), nullptr);
  // With UNTIL 200, second 199 is still kept out and second 200 no longer is.
  EXPECT_NE(DeletionOf(state, "N0ZZ", 199), nullptr);
  EXPECT_EQ(DeletionOf(state, "N0ZZ", 200), nullptr);
  EXPECT_EQ(DeletionOf(state, "W9ABC", 150), nullptr);
}

// A write that fails at any step leaves the old file whole.
TEST(WpStateTest, AFailedWriteLeavesTheOldStateWhole) {
  test_files::ScratchDirectory dir("wpstate");
  tools::RealToolFiles real;
  WpState old_state, new_state;
  old_state.locks["W9ABC"] = 1;
  new_state.locks["K5XY"] = 2;
  std::string error;
  ASSERT_TRUE(WriteWpState(real, dir.path(), old_state, error)) << error;
  const std::string before = dir.Read(kStateFileName);
  // Fails the first file operation, then the second and so on. Once n is past the last operation
  // of a write, nothing fires, the write succeeds and the loop ends.
  for (int n = 1;; ++n) {
    tools::FaultyToolFiles faulty(real);
    faulty.FailAt(n, ENOSPC);
    const bool written = WriteWpState(faulty, dir.path(), new_state, error);
    if (!faulty.fired()) {
      EXPECT_TRUE(written);
      break;
    }
    EXPECT_FALSE(written) << "operation " << n;
    EXPECT_EQ(error, "cannot write " + dir.File(kStateFileName) + ": " + std::strerror(ENOSPC));
    const std::string after = dir.Read(kStateFileName);
    // Either content will do, since a failure after the rename, as in the directory sync, leaves
    // the new state in place. A mixture of the two will not.
    EXPECT_TRUE(after == before || after == FormatWpState(new_state)) << "operation " << n << ":\n" << after;
    // Restores the old state for the next round, and shows that whatever the failed write left
    // behind does not block a later one.
    ASSERT_TRUE(WriteWpState(real, dir.path(), old_state, error)) << error;
    EXPECT_FALSE(std::filesystem::exists(dir.File(std::string(kStateFileName) + ".new")));
  }
  WpState read;
  ASSERT_TRUE(ReadWpState(real, dir.path(), read, error));
  EXPECT_EQ(read.locks, new_state.locks);
}

// A missing state is a fresh one; any other failure to read it stops the tool.
TEST(WpStateTest, ReadsAMissingStateAsFreshAndReportsOtherFailures) {
  test_files::ScratchDirectory dir("wpstate");
  tools::RealToolFiles real;
  WpState kept;
  kept.locks["W9ABC"] = 1;
  std::string error;
  ASSERT_TRUE(WriteWpState(real, dir.path(), kept, error)) << error;
  const struct Case {
    int error_number;
    bool read;
  } cases[] = {{ENOENT, true}, {EACCES, false}, {EFBIG, false}};
  for (const Case& c : cases) {
    tools::FaultyToolFiles faulty(real);
    faulty.FailAt(1, c.error_number);
    // Starting from a filled state, empty locks prove that the read reset it. The file does exist;
    // ENOENT is only simulated.
    WpState state = kept;
    error.clear();
    EXPECT_EQ(ReadWpState(faulty, dir.path(), state, error), c.read) << c.error_number;
    if (c.read) {
      EXPECT_TRUE(state.locks.empty());
      EXPECT_EQ(error, "");
    } else {
      EXPECT_EQ(error, "cannot read " + dir.File(kStateFileName) + ": " + std::strerror(c.error_number));
    }
  }
}

}  // namespace
}  // namespace kveldor::wp
