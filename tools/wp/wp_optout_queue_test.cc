/*
 * Feeds queue texts to ReadOptOutQueue and compares the calls it returns and its count of bad
 * lines. One more line then checks the time and the head, which the table does not compare.
 */
#include "tools/wp/wp_optout_queue.h"

#include <gtest/gtest.h>

namespace kveldor::wp {
namespace {

TEST(ReadOptOutQueueTest, WholeLinesOfAPlainCallAndItsTime) {
  struct Case {
    const char* text;
    std::vector<std::string> calls;
    long bad;
  } cases[] = {
      {"N0CALL 12-22-2026 13:45:00 SP WPSRV < N0CALL $1_Q1BBS\r\n", {"N0CALL"}, 0},
      {"N0CALL 12-22-2026 13:45:00\nW9AB 12-22-2026 13:45:01 x\n", {"N0CALL", "W9AB"}, 0},
      {"N0CALL 12-22-2026 13:45:00 x", {}, 0},                  // a torn tail: no line end yet
      {"N0CA\r\nW9AB 12-22-2026 13:45:01 x\r\n", {"W9AB"}, 1},  // a torn tail ended by the next write
      {"\r\n\n", {}, 0},
      {"../../ETC 12-22-2026 13:45:00 x\n", {}, 1},
      {"n0call 12-22-2026 13:45:00 x\n", {}, 1},  // the server writes calls upper-case
      {"N0CALL-1 12-22-2026 13:45:00 x\n", {}, 1},
      {"N0CALL 12-22-2026 13:45:0x x\n", {}, 1},
      {"N0CALL 12-22-2026 13:45:000\n", {}, 1},
      {"N0CALL 12/22/2026 13:45:00\n", {}, 1},
      {"N0CALL  12-22-2026 13:45:00\n", {}, 1},
      {"W1AW\n", {}, 1},
  };
  // The case with two spaces after the call is bad because the time is read from right after the
  // first space, so it begins with a space where the shape wants a digit. W1AW alone has no space
  // and fails before its time is looked at.
  for (const Case& c : cases) {
    const OptOutQueue queue = ReadOptOutQueue(c.text);
    std::vector<std::string> calls;
    for (const OptOutRequest& r : queue.requests) calls.push_back(r.call);
    EXPECT_EQ(calls, c.calls) << c.text;
    EXPECT_EQ(queue.bad, c.bad) << c.text;
  }
  const OptOutQueue queue = ReadOptOutQueue("K5XY 12-22-2026 13:46:00 SP WPSRV < K5XY $3_Q1BBS\r\n");
  ASSERT_EQ(queue.requests.size(), 1u);
  EXPECT_EQ(queue.requests[0].when, "12-22-2026 13:46:00");
  EXPECT_EQ(queue.requests[0].head, "SP WPSRV < K5XY $3_Q1BBS");
}

}  // namespace
}  // namespace kveldor::wp
