/*
 * Feeds tables of routing lines to ApplyLastRoutingLine and RoutingLineBbs and compares the text
 * they yield with the expected text. The first works on a request that already holds the sender's
 * call, the second on the line alone. Neither needs an open request file.
 */
#include "run/request_reader.h"

#include <gtest/gtest.h>

namespace kveldor {
namespace {

TEST(ApplyLastRoutingLineTest, HomeBbsAndOriginRoute) {
  struct Case {
    const char* line;
    const char* address;
    const char* origin;
  } cases[] = {
      {"R:261222/1200 29130@Q1BBS.MN.USA.NA $:29130_Q1BBS", "N0CALL@Q1BBS.MN.USA.NA",
       "R:261222/1200 29130@Q1BBS.MN.USA.NA  "},
      {"R:261222/1200 @:Q1BBS.MN.USA.NA #:29130 $:29130_Q1BBS", "N0CALL@Q1BBS.MN.USA.NA",
       "R:261222/1200 @:Q1BBS.MN.USA.NA #:29130  "},
      {"R:261222/1200 @:Q1BBS.MN.USA.NA #:29130", "N0CALL@Q1BBS.MN.USA.NA", "R:261222/1200 @:Q1BBS.MN.USA.NA #:29130 "},
      {"R:261222/1200 Q1BBS", "N0CALL", ""},                          // no "@": nothing changes
      {"R:261222/1200 @ Q1BBS", "N0CALL", "R:261222/1200 @ Q1BBS "},  // no home text
      {"R:261222/1200 #:1 @Q1BBS", "N0CALL", "R:261222/1200 #:1 @Q1BBS "},
      {"from n0call@q1bbs\t", "N0CALL@q1bbs", "from n0call@q1bbs\t "},
  };
  for (const Case& c : cases) {
    RequestMessage r;
    // Both fields start as the bare call because ApplyLastRoutingLine writes SenderAddress only
    // when it finds a home BBS; the rows expecting plain N0CALL check that this value survives.
    r.SenderCall = r.SenderAddress = "N0CALL";
    ApplyLastRoutingLine(r, c.line);
    EXPECT_EQ(r.SenderAddress, c.address) << c.line;
    // A dropped "$" word leaves the blank before it and the one appended to the line, hence two
    // blanks at the end of the first two rows.
    EXPECT_EQ(r.OriginRoute, c.origin) << c.line;
  }
}

TEST(RoutingLineBbsTest, TheBbsAfterTheFirstAt) {
  struct Case {
    const char* line;
    const char* bbs;
  } cases[] = {
      {"R:261222/1200 29130@Q1BBS.MN.USA.NA $:29130_Q1BBS", "Q1BBS"},
      {"R:261222/1200 @:q2bbs.WI.USA.NA #:29130", "Q2BBS"},
      {"R:261223/1607Z 2@Q2BBS. LinBPQ6.0.25", "Q2BBS"},  // an empty H-Route
      {"R:261222/1200 @ Q3BBS", "Q3BBS"},
      {"R:261222/1200 12@Q4BBS\tQ1BBS", "Q4BBS"},  // a control byte ends the name
      {"R:261222/1200 Q1BBS", ""},
      {"R:261222/1200 1@", ""},
      {"R:261222/1200 1@.Q1BBS", ""},
      {"R:1@Q1BBS@Q2BBS", "Q1BBS@Q2BBS"},
  };
  for (const Case& c : cases) EXPECT_EQ(RoutingLineBbs(c.line), c.bbs) << c.line;
}

}  // namespace
}  // namespace kveldor
