/*
 * Pins the text rules of the message form by example, mostly as tables with one row for each
 * input. Where several functions answer a similar question in different ways, the same input goes
 * to each of them, so a change that makes two rules alike shows up as a failure. The import file
 * tests put whole texts through SplitImportFile and look at its three results: messages, leftovers
 * and problems.
 */
#include "common/message_format.h"

#include <gtest/gtest.h>

namespace kveldor {
namespace {

using Lines = std::vector<std::string>;

// The same kinds of line end go through both splitters. "c\rd" is two lines to the first, while
// the second keeps the CR inside the line and takes off just the one before the LF.
TEST(MessageFormatTest, ReadersEndLinesAtCrLfLfOrCrTheImportFileAtLfOnly) {
  EXPECT_EQ(SplitTextLines("a\r\nb\nc\rd"), (Lines{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitTextLines("a\r\n\r\n"), (Lines{"a", ""}));
  EXPECT_TRUE(SplitTextLines("").empty());
  EXPECT_EQ(SplitImportLines("a\r\nb\nc\rd\r\r\ne"), (Lines{"a", "b", "c\rd\r", "e"}));
  EXPECT_EQ(SplitImportLines("a\r\n\r\n"), (Lines{"a", ""}));
  EXPECT_TRUE(SplitImportLines("").empty());
}

// The torn-head test takes any start of "SP ", even empty text, but is strict about case, so "s"
// fails. The BBS test accepts lower case and any type letter; "S1 W1AW" fails on the digit and
// "SPW1AW" on the missing blank.
TEST(MessageFormatTest, HeadLines) {
  EXPECT_EQ(MessageHead("N0CALL@Q1BBS", "WPSRV"), "SP N0CALL@Q1BBS < WPSRV");
  EXPECT_EQ(ForwardMessageHead("WP@N9ZZZ", "N0CALL"), "SP WP@N9ZZZ $ < N0CALL");
  for (const char* torn : {"", "S", "SP", "SP ", "SP N0"}) EXPECT_TRUE(IsTornImportHead(torn)) << torn;
  for (const char* other : {"s", "SB", "XP ", " SP"}) EXPECT_FALSE(IsTornImportHead(other)) << other;
  for (const char* head : {"SP W1AW < N0CALL", "sb all < n0call", "SZ "}) EXPECT_TRUE(IsBbsMessageHead(head)) << head;
  for (const char* other : {"S1 W1AW", "SP", " SP W1AW", "SPW1AW"}) EXPECT_FALSE(IsBbsMessageHead(other)) << other;
}

// The start is counted from the "<" and not searched for. In "SP TOLMA <N0CALL X" the second
// character after it is already the "0", and with two blanks the start falls on a blank and the
// line is refused.
TEST(MessageFormatTest, HeaderSenderCallStartsTwoAfterTheAngleAndNeedsABlankAfterIt) {
  struct Case {
    const char* line;
    bool header;
    const char* call;
  } cases[] = {
      {"SP TOLMA < N0CALL $29130_Q1BBS", true, "N0CALL"},
      {"SP TOLMA < N0CALL ", true, "N0CALL"},
      {"SP TOLMA < N0CALL", false, ""},       // nothing after the call
      {"SP TOLMA <N0CALL X", true, "0CALL"},  // the call loses its first character
      {"SP TOLMA <  N0CALL", false, ""},      // blank right at the start position
      {"no angle here", false, ""},
      {"<", false, ""},
      {"< ", false, ""},
  };
  for (const Case& c : cases) {
    std::string call;
    EXPECT_EQ(HeaderSenderCall(c.line, call), c.header) << c.line;
    if (c.header) {
      EXPECT_EQ(call, c.call) << c.line;
    }
  }
}

// Each step's end-line test side by side: reader, dispatch, scanner, import file.
TEST(MessageFormatTest, EachStepTestsTheEndLineItsOwnWay) {
  // The columns differ in three points: leading blanks (reader only), case (reader and scanner
  // ignore it) and text after "/EX" (refused by the import test alone). So " /EX" ends a message
  // for the reader only, and "/EX " for each of them but the import file.
  struct Case {
    const char* line;
    bool reader, dispatch, scanner, import;
  } cases[] = {
      {"/EX", true, true, true, true},    {"/ex", true, false, true, false},   {"/Ex more", true, false, true, false},
      {"/EXIT", true, true, true, false}, {" /EX", true, false, false, false}, {"   /ex", true, false, false, false},
      {"/EX ", true, true, true, false},  {"/E", false, false, false, false},  {"", false, false, false, false},
      {"EX", false, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsReaderEndLine(c.line), c.reader) << "[" << c.line << "]";
    EXPECT_EQ(IsDispatchEndLine(c.line), c.dispatch) << "[" << c.line << "]";
    EXPECT_EQ(IsScannerEndLine(c.line), c.scanner) << "[" << c.line << "]";
    EXPECT_EQ(IsImportEndLine(c.line), c.import) << "[" << c.line << "]";
  }
}

TEST(MessageFormatTest, ImportFileSplitsIntoWholeMessages) {
  const std::string reply = "SP N0CALL < WPSRV\r\nAccepted > W1AW \r\n\r\n/EX\r\n";
  const std::string forward = "SP WP@N9ZZZ $ < N0CALL\r\nWP REQUEST\r\n\r\nK7NOT ?\r\n/EX\r\n";
  ImportFileMessages split = SplitImportFile(reply + forward);
  EXPECT_TRUE(split.problems.empty());
  ASSERT_EQ(split.messages.size(), 2u);
  EXPECT_EQ(split.messages[0], (Lines{"SP N0CALL < WPSRV", "Accepted > W1AW ", "", "/EX"}));
  EXPECT_EQ(split.messages[1].front(), "SP WP@N9ZZZ $ < N0CALL");
  EXPECT_TRUE(SplitImportFile("").problems.empty());

  // Each text is paired with the first problem expected, so the order of the checks matters. The
  // first case is also cut inside a message, but the missing CR LF is found before the lines are
  // read. In "/EX \r\n" the trailing blank keeps the line from ending the message, yet the reader
  // would stop there.
  struct Case {
    std::string text, problem;
  } bad[] = {
      {reply + "SP KB9XYZ < WPSRV\r\nAcce", "does not end in CR LF"},
      {reply + "SP KB9XYZ < WPSRV\r\n", "ends inside a message"},
      {"stray\r\n" + reply, "import line 1 stands outside any message"},
      {"SP A < B\r\nSP C < D\r\n/EX\r\n", "import line 2 starts a message inside another"},
      {"SP A < B\r\n /ex\r\n/EX\r\n", "import line 2 inside a message reads as an end line"},
      {"SP A < B\r\nx\r\n/EX \r\n", "import line 3 inside a message reads as an end line"},
      {"SB A < B\r\n/EX\r\n", "import line 1 starts a message with no \"SP \" head"},
  };
  for (const Case& c : bad) {
    split = SplitImportFile(c.text);
    // Stops the test on failure, as problems[0] is read next.
    ASSERT_FALSE(split.problems.empty()) << c.text;
    EXPECT_NE(split.problems[0].find(c.problem), std::string::npos) << split.problems[0];
  }
}

// Splitting goes on past a problem. A stray line before the first head and a message cut off at
// the end are left over in file order, while the message with bare LF line ends is still whole.
// "SP looks like a head" stays a line of the message it stands in and does not start a new one.
TEST(MessageFormatTest, ImportFileLeavesOverWhatIsNoWholeMessage) {
  const ImportFileMessages split = SplitImportFile(
      "stray line\r\n"
      "SP N0CALL < WPSRV\r\nAccepted > W1AW \r\nHello N0CALL\r\nSP looks like a head\r\n/EX\r\n"
      "SP WP@N9ZZZ $ < N0CALL\nWP REQUEST\n\nK7NOT ?\n\n/EX\n"
      "SP K5XY < WPSRV\r\ncut short");
  ASSERT_EQ(split.messages.size(), 2u);
  EXPECT_EQ(split.messages[0], (std::vector<std::string>{"SP N0CALL < WPSRV", "Accepted > W1AW ", "Hello N0CALL",
                                                         "SP looks like a head", "/EX"}));
  EXPECT_EQ(split.messages[1].front(), "SP WP@N9ZZZ $ < N0CALL");
  EXPECT_EQ(split.left_over, (std::vector<std::string>{"stray line", "SP K5XY < WPSRV", "cut short"}));
}

}  // namespace
}  // namespace kveldor
