/*
 * Checks ApplyLastRoutingLine with a table of routing lines, each paired with the sender address
 * and origin route it must leave in a message.
 */
#include "run/request_reader.h"

#include <gtest/gtest.h>

namespace kveldor {
namespace {

TEST(ApplyLastRoutingLineTest, HomeBbsAndOriginRoute) {
  // Two blanks end an origin when a "$" word was dropped: the one before it and the one appended
  // to the line. With "#:1 @Q1BBS" the cut falls before the "@", so no home is found.
  struct Case { const char* line; const char* address; const char* origin; } cases[] = {
      {"R:261222/1200 29130@Q1BBS.MN.USA.NA $:29130_Q1BBS", "N0CALL@Q1BBS.MN.USA.NA",
       "R:261222/1200 29130@Q1BBS.MN.USA.NA  "},
      {"R:261222/1200 @:Q1BBS.MN.USA.NA #:29130 $:29130_Q1BBS", "N0CALL@Q1BBS.MN.USA.NA",
       "R:261222/1200 @:Q1BBS.MN.USA.NA #:29130  "},
      {"R:261222/1200 @:Q1BBS.MN.USA.NA #:29130", "N0CALL@Q1BBS.MN.USA.NA",
       "R:261222/1200 @:Q1BBS.MN.USA.NA #:29130 "},
      {"R:261222/1200 Q1BBS", "N0CALL", ""},               // no "@": nothing changes
      {"R:261222/1200 @ Q1BBS", "N0CALL", "R:261222/1200 @ Q1BBS "},  // no home text
      {"R:261222/1200 #:1 @Q1BBS", "N0CALL", "R:261222/1200 #:1 @Q1BBS "},
      {"from n0call@q1bbs\t", "N0CALL@q1bbs", "from n0call@q1bbs\t "},
  };
  for (const Case& c : cases) {
    RequestMessage r;
    r.SenderCall = r.SenderAddress = "N0CALL";
    ApplyLastRoutingLine(r, c.line);
    EXPECT_EQ(r.SenderAddress, c.address) << c.line;
    EXPECT_EQ(r.OriginRoute, c.origin) << c.line;
  }
}

}  // namespace
}  // namespace kveldor
