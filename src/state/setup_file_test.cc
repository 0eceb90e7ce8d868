/*
 * Feeds ReadSetupFile small in-memory files and checks the settings it fills and its success flag.
 */
#include "state/setup_file.h"

#include <gtest/gtest.h>

#include "testing/memory_file_system.h"

namespace kveldor {
namespace {

Settings Read(const std::string& bytes, bool* complete = nullptr) {
  MemoryFileSystem files;
  files.SetFile("KVELDOR.CFG", bytes);
  Settings s;
  bool ok = ReadSetupFile(*files.OpenText("KVELDOR.CFG"), s);
  if (complete) *complete = ok;
  return s;
}

TEST(ReadSetupFileTest, EightNonEmptyLinesInOrder) {
  bool complete = false;
  // The two empty lines are skipped, " q1bbs " is trimmed and upper-cased, and the ninth line is
  // never read.
  Settings s =
      Read("\r\n q1bbs \r\nwpsrv\r\n\r\nbbs\\\r\nwp\\\r\n s\r\nn9zzz\r\n@ww\r\nwp update\r\nignored\r\n", &complete);
  ASSERT_TRUE(complete);
  EXPECT_EQ(s.BbsCall, "Q1BBS");
  EXPECT_EQ(s.ReplyFrom, "WPSRV");
  EXPECT_EQ(s.WorkPath, "BBS\\");
  EXPECT_EQ(s.WpPath, "WP\\");
  EXPECT_EQ(s.WpFileMode, "S");
  EXPECT_EQ(s.ForwardTo, "N9ZZZ");
  EXPECT_EQ(s.ForwardLineTail, "@WW");
  EXPECT_EQ(s.ForwardSubject, "WP UPDATE");
  EXPECT_EQ(s.WpEnabled, 1);
}

TEST(ReadSetupFileTest, FileModeIsTheLastCharacterAndBlankLinesAreSettings) {
  struct Case {
    const char* line5;
    const char* mode;
  } cases[] = {
      {"s", "S"}, {"NS", "S"}, {"S ", " "}, {"   ", " "}, {"x", "X"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Read(std::string("A\r\nB\r\nC\r\nD\r\n") + c.line5 + "\r\nF\r\nG\r\nH\r\n").WpFileMode, c.mode)
        << "[" << c.line5 << "]";
  // A line of two blanks is not empty, so it counts as the third setting and trims to "". The
  // fourth, "no", is upper-cased before the comparison with "NO", which gives WpEnabled 0.
  Settings s = Read("A\r\nB\r\n  \r\nno\r\nE\r\nF\r\nG\r\nH\r\n");
  EXPECT_EQ(s.WorkPath, "");
  EXPECT_EQ(s.WpEnabled, 0);
}

TEST(ReadSetupFileTest, SevenLinesAreNotEnough) {
  bool complete = true;
  // The empty line after G is skipped, so the eighth setting meets the end of the file.
  Read("A\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\n\r\n", &complete);
  EXPECT_FALSE(complete);
}

}  // namespace
}  // namespace kveldor
