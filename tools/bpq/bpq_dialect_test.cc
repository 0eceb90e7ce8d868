/*
 * Checks the dialect functions on short, hand-written messages, going both ways between LinBPQ and
 * the server. Export text is split, and exported messages are rewritten as requests whose lines
 * are then read back with the server's end-line and head tests; server messages go through
 * tools::ImportMessage with kBpqImport. The BID test chains RequestKey into ReplyBid and pins two
 * results. Each test builds its own input, so none depends on the order they run in.
 */
#include "tools/bpq/bpq_dialect.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/message_format.h"
#include "common/text.h"

namespace kveldor::bpq {
namespace {

TEST(BpqDialect, ExportSplitsOnlyWhereLinBpqEndsAMessage) {
  // The first message ends its lines with CR LF and the second with LF alone. The second one's
  // last line, "body" and a Ctrl-Z, closes the message and still counts as body text.
  const std::string text =
      "SP WPSRV < N0USR $1_Q2BBS\r\nW1AW\r\nR:261223/1607Z 1@Q2BBS.MN.USA.NA LinBPQ6.0.25\r\n\r\n"
      "/EXIT now\r\n/ex trailing\r\n/EX \r\nend\r\n/ex\r\n"
      "\r\n"
      "SP WPSRV < N0ABC $2_Q2BBS\nINFO\nbody\x1a\n"
      "SP WPSRV < N0DEF $3_Q2BBS\r\nno end line\r\n";
  ExportMessages split;
  SplitExportFile(text, split);
  // ASSERT stops the test here, since indexing messages that are not there would be undefined.
  ASSERT_EQ(split.messages.size(), 2u);
  EXPECT_EQ(split.messages[0], (std::vector<std::string>{"SP WPSRV < N0USR $1_Q2BBS", "W1AW",
                                                         "R:261223/1607Z 1@Q2BBS.MN.USA.NA LinBPQ6.0.25", "",
                                                         "/EXIT now", "/ex trailing", "/EX ", "end"}));
  EXPECT_EQ(split.messages[1], (std::vector<std::string>{"SP WPSRV < N0ABC $2_Q2BBS", "INFO", "body"}));
  EXPECT_EQ(split.unfinished, (std::vector<std::string>{"SP WPSRV < N0DEF $3_Q2BBS", "no end line"}));
}

TEST(BpqDialect, RequestBodyCanNeitherEndNorSplitTheRequest) {
  std::string request, error;
  // The Ctrl-Z in the last line is given directly, as SplitExportFile would have ended the message
  // there and dropped it.
  ASSERT_TRUE(ServerRequestFromExport({"SP WPSRV @ Q2BBS < N0USR $7_Q2BBS", "WP", "R:261223/1607Z 7@Q2BBS LinBPQ6.0.25",
                                       "", "/EXIT now", "  /ex x", "SP WPSRV < K1ABC more", "W1AW\x1a"},
                                      request, error));
  EXPECT_EQ(request,
            "SP WPSRV @ Q2BBS < N0USR $7_Q2BBS \r\nWP\r\nR:261223/1607Z 7@Q2BBS LinBPQ6.0.25\r\n\r\n"
            "//EXIT now\r\n  //ex x\r\nSP WPSRV ( K1ABC more\r\nW1AW\r\n/EX\r\n");
  // As the server's reader sees it: one head, one end line, at the end.
  const std::vector<std::string> lines = SplitTextLines(request);
  std::string call;
  // The head and the closing "/EX" are left out, as they are meant to match these tests.
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    EXPECT_FALSE(IsReaderEndLine(lines[i]) || IsScannerEndLine(lines[i])) << lines[i];
    EXPECT_FALSE(HeaderSenderCall(lines[i], call)) << lines[i];
  }
  ASSERT_TRUE(HeaderSenderCall(lines[0], call));
  EXPECT_EQ(call, "N0USR");

  // A sender can be missing in three ways: no "<", nothing after it, or a BID in the call's place.
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"SP WPSRV", "W1AW"}, {"SP WPSRV < ", "W1AW"}, {"SP WPSRV < $5_Q2BBS", "W1AW"}}) {
    EXPECT_FALSE(ServerRequestFromExport(bad, request, error)) << bad[0];
    EXPECT_NE(error.find("no sender"), std::string::npos);
  }
}

TEST(BpqDialect, ReplyBidsComeFromTheRequestsBidAndText) {
  const std::string a =
      "SP WPSRV < N0USR $1_Q2BBS \r\nW1AW\r\nR:261223/1607Z 1@Q2BBS.MN.USA.NA LinBPQ6.0.25\r\n/EX\r\n";
  const std::string a_again = a;  // LinBPQ exported the message again
  // The same BID on a later message (the BBS's numbering started again).
  const std::string reused =
      "SP WPSRV < N0USR $1_Q2BBS \r\nK7NOT\r\nR:270102/0901Z 1@Q2BBS.MN.USA.NA LinBPQ6.0.25\r\n/EX\r\n";
  const std::string b =
      "SP WPSRV < N0USR $2_Q2BBS \r\nW1AW\r\nR:261223/1607Z 1@Q2BBS.MN.USA.NA LinBPQ6.0.25\r\n/EX\r\n";
  // With no "$" word in the head the key is "TEXT " and the request, so only the text can tell two
  // such requests apart.
  const std::string no_bid = "SP WPSRV < N0USR \r\nW1AW\r\n/EX\r\n";
  EXPECT_EQ(RequestKey(a), RequestKey(a_again));
  EXPECT_NE(RequestKey(a), RequestKey(reused));
  EXPECT_NE(RequestKey(a), RequestKey(b));
  EXPECT_NE(RequestKey(no_bid), RequestKey("SP WPSRV < N0USR \r\nK7NOT\r\n/EX\r\n"));
  // Pinned: a BID must not change from one build or version to the next, or
  // a reply made again after an update would pass LinBPQ's duplicate test.
  EXPECT_EQ(ReplyBid(RequestKey(a), 0), "K2SC6NY0GET0");
  EXPECT_EQ(ReplyBid(RequestKey(no_bid), 1), "K26CM8GVB8D1");
  const std::set<std::string> bids = {ReplyBid(RequestKey(a), 0),      ReplyBid(RequestKey(a), 1),
                                      ReplyBid(RequestKey(reused), 0), ReplyBid(RequestKey(reused), 1),
                                      ReplyBid(RequestKey(b), 0),      ReplyBid(RequestKey(no_bid), 0)};
  // The set drops duplicates, so six entries mean that all six BIDs differ, including the pairs
  // that differ only in n.
  EXPECT_EQ(bids.size(), 6u);
  for (const std::string& bid : bids) {
    EXPECT_EQ(bid.size(), kLongestBid) << bid;
    EXPECT_EQ(bid[0], 'K') << bid;
    EXPECT_EQ(bid.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos) << bid;
  }
  EXPECT_EQ(ReplyBid(RequestKey(a), 0), ReplyBid(RequestKey(a_again), 0));
}

TEST(BpqDialect, RepliesInLinBpqsImportForm) {
  struct Case {
    std::vector<std::string> lines;
    std::string text;  // empty: refused
  };
  // At 45 characters this route is over kLongestRoute, 40, so only its first part, "Q2BBS", is
  // expected in the head.
  const std::string long_route = "Q2BBS.A234567890.B234567890.C234567890.USA.NA";
  // Besides plain rewriting, the cases cover an indented "/ex", a missing subject that becomes an
  // empty line, and refusals. "WPSERVER" has eight characters against a limit of six, and the
  // route of 45 Qs has no dot to shorten it at.
  const std::vector<Case> cases = {
      {{"SP N0USR@Q2BBS.MN.USA.NA < WPSRV", "Accepted > W1AW ", "Hello", "/ex", "/EX"},
       "SP N0USR @ Q2BBS.MN.USA.NA < WPSRV $KBID00000001\r\nAccepted > W1AW \r\nHello\r\n /ex\r\n/EX\r\n"},
      {{"SP WP@N9ZZZ $ < N0USR", "WP REQUEST", "R:261223/1607Z 1@Q2BBS", "K7NOT\x1a", "/EX"},
       "SP WP @ N9ZZZ < N0USR $KBID00000001\r\nWP REQUEST\r\nR:261223/1607Z 1@Q2BBS\r\nK7NOT\r\n/EX\r\n"},
      {{"SP N0USR < WPSRV", "/EX"}, "SP N0USR < WPSRV $KBID00000001\r\n\r\n/EX\r\n"},
      {{"SP N0USR@" + long_route + " < WPSRV", "S", "/EX"}, "SP N0USR @ Q2BBS < WPSRV $KBID00000001\r\nS\r\n/EX\r\n"},
      {{"SP WPSERVER@N9ZZZ $ < N0USR", "WP REQUEST", "/EX"}, ""},
      {{"SP N0USR < WPSRVLONG", "S", "/EX"}, ""},
      {{"SP @Q2BBS < WPSRV", "S", "/EX"}, ""},
      {{"SP N0USR@" + std::string(45, 'Q') + " < WPSRV", "S", "/EX"}, ""},
  };
  for (const Case& c : cases) {
    std::string text, reason;
    EXPECT_EQ(tools::ImportMessage(kBpqImport, c.lines, "KBID00000001", text, reason), !c.text.empty()) << c.lines[0];
    if (c.text.empty()) EXPECT_NE(reason.find("LinBPQ would cut"), std::string::npos) << c.lines[0];
    else EXPECT_EQ(text, c.text);
  }
}

TEST(BpqDialect, EventLineNamesTheAddressee) {
  EXPECT_EQ(EventAddressee("1      P N     36 WPSRV         N0USR  261223 W1AW\r"), "WPSRV");
  EXPECT_EQ(EventAddressee("12     B N    120 ALL           N0USR  261223 hello there\r"), "ALL");
  // Four words stop before the TO field, so the result is empty rather than the length.
  EXPECT_EQ(EventAddressee("1 P N 36"), "");
}

}  // namespace
}  // namespace kveldor::bpq
