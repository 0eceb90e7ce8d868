/*
 * Runs AdvanceRotatingLine against an in-memory ROTATE.TRL and checks both of its results: the
 * request's ReplyTrailer and the bytes left in the file. The counter on the first line picks the
 * line to show and is then overwritten in its own width, so the tests compare the whole file and
 * not just the number. The last test covers the state that outlives a request, the previous choice
 * kept in run.Values.
 */
#include "reply/reply_trailer.h"

#include <gtest/gtest.h>

#include "tests/support/test_platform.h"

namespace kveldor {
namespace {

struct RotationCase {
  const char* file;
  std::vector<std::string> chosen;    // rotating line of successive replies ("" = none)
  std::vector<std::string> counters;  // counter line after each reply
};

TEST(AdvanceRotatingLineTest, ChoosesLinesInTurnAndRewritesTheCounterInPlace) {
  const RotationCase cases[] = {
      {" 2    \r\nA\r\nB\r\nC\r\n", {"A", "B", "C", "A", "B"}, {" 3    ", " 4    ", " 2    ", " 3    ", " 4    "}},
      {"0     \r\nA\r\nB\r\n", {"A"}, {" 3    "}},
      {"-5    \r\nA\r\nB\r\n", {"A"}, {" 3    "}},
      {"text  \r\nA\r\nB\r\n", {"A"}, {" 3    "}},
      {" 1    \r\nA\r\nB\r\n", {"A", "A"}, {" 2    ", " 3    "}},
      {" 9    \r\nA\r\nB\r\n", {"B"}, {" 2    "}},      // beyond the last line
      {" 3    \r\nA\r\n\r\nC\r\n", {"A"}, {" 4    "}},  // empty line: the nearest before it
      {" 9\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n", {"8", "8"}, {" 9", " 9"}},  // too narrow
  };
  for (const RotationCase& c : cases) {
    TestPlatform t;
    kveldor::Run run(t.platform);
    run.Constants.ProgramIdent = "IDENT";
    t.memory_files.SetFile("ROTATE.TRL", c.file);
    // Everything from the first line end on must survive unchanged, since only the counter's own
    // bytes are rewritten.
    const std::string rest = std::string(c.file).substr(std::string(c.file).find('\r'));
    for (size_t i = 0; i < c.chosen.size(); ++i) {
      RequestContext request(run.Constants);
      AdvanceRotatingLine(run, request);
      EXPECT_EQ(request.ReplyTrailer, c.chosen[i] + "\r\nIDENT") << c.file << " reply " << i;
      EXPECT_EQ(t.memory_files.Content("ROTATE.TRL"), c.counters[i] + rest) << c.file << " reply " << i;
    }
  }
}

TEST(AdvanceRotatingLineTest, MissingOrCounterOnlyFileAddsNoLine) {
  for (const char* file : {"", " 2   \r\n"}) {
    TestPlatform t;
    kveldor::Run run(t.platform);
    run.Constants.ProgramIdent = "IDENT";
    // The empty string stands for no file at all, not for an empty one.
    if (*file) t.memory_files.SetFile("ROTATE.TRL", file);
    RequestContext request(run.Constants);
    AdvanceRotatingLine(run, request);
    EXPECT_EQ(request.ReplyTrailer, "IDENT");
    EXPECT_EQ(t.memory_files.Has("ROTATE.TRL"), *file != 0);
    if (*file) {
      EXPECT_EQ(t.memory_files.Content("ROTATE.TRL"), file);
    }
  }
}

TEST(AdvanceRotatingLineTest, EmptyLinesRepeatThePreviousChoiceOfTheRun) {
  TestPlatform t;
  kveldor::Run run(t.platform);
  run.Constants.ProgramIdent = "IDENT";
  t.memory_files.SetFile("ROTATE.TRL", " 2    \r\n\r\n\r\n");
  RequestContext first(run.Constants);
  AdvanceRotatingLine(run, first);
  EXPECT_EQ(first.ReplyTrailer, "\r\nIDENT");  // first reply of the run: an empty line
  // An empty line keeps the value already in run.Values, so setting it here plays the part of an
  // earlier reply's choice.
  run.Values.RotatingLine = "EARLIER";
  RequestContext second(run.Constants);
  AdvanceRotatingLine(run, second);
  EXPECT_EQ(second.ReplyTrailer, "EARLIER\r\nIDENT");
}

}  // namespace
}  // namespace kveldor
