/*
 * Feeds random text, built from pieces that matter to both sides, through the dialect code and
 * checks rules the result must keep instead of fixed text. One test goes from export file to
 * server request, the other from the server's import file to LinBPQ text that a BpqTwin then
 * imports. A refused message is fine as long as a reason is given; an accepted one must keep its
 * sender and stay a single message. A last test pins hash and BID values. The generators start
 * from fixed seeds, so they yield the same numbers on each run.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/message_format.h"
#include "common/text.h"
#include "tests/support/pieced_text.h"
#include "tests/support/test_files.h"
#include "tools/bpq/bpq_dialect.h"
#include "tools/bpq/testing/bpq_twin.h"
#include "tools/common/bbs_words.h"
#include "tools/common/import_message.h"

namespace kveldor::bpq {
namespace {

// Text made of what matters to LinBPQ and the server: heads, end lines in
// every case and with blanks, routing lines, "<", "$" and BIDs, every kind of
// line end, Ctrl-Z and NUL.
std::string HostileText(std::mt19937& random) {
  // The NUL piece is built from a count, because a string made from the literal "\0" would end
  // before the NUL and be empty.
  static const std::vector<std::string> kPieces = {"SP ",
                                                   "SB ",
                                                   "S",
                                                   "<",
                                                   " < ",
                                                   "$",
                                                   " $ ",
                                                   "$1_Q2BBS",
                                                   "@",
                                                   " @ ",
                                                   "/EX",
                                                   "/ex",
                                                   "/Ex",
                                                   " /EX",
                                                   "/EXIT",
                                                   "R:",
                                                   "W1AW",
                                                   "N0USR",
                                                   "WPSRV",
                                                   " ",
                                                   "\t",
                                                   "\r",
                                                   "\n",
                                                   "\r\n",
                                                   "\x1a",
                                                   std::string(1, '\0'),
                                                   "Q2BBS.MN.USA.NA",
                                                   "."};
  return test_support::PiecedText(random, kPieces);
}

// The lines of text, checked to be CR LF lines (no lone CR or LF) without Ctrl-Z.
std::vector<std::string> CrLfLines(const std::string& text) {
  EXPECT_TRUE(text.size() >= 2 && text.substr(text.size() - 2) == kCrLf) << text;
  for (size_t i = 0; i < text.size(); ++i) {
    // Text such as "\r\r\n" fails at its first CR, whose next character is not LF.
    EXPECT_FALSE(text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) << "lone CR in " << text;
    EXPECT_FALSE(text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) << "lone LF in " << text;
  }
  EXPECT_EQ(text.find('\x1a'), std::string::npos) << text;
  return SplitImportLines(text);
}

TEST(BpqHostileInputTest, EachExportedMessageGivesTheServerOneRequest) {
  std::mt19937 random(20270103);
  for (int round = 0; round < 20000; ++round) {
    // The fixed start begins a head and the fixed "/EX" line closes at least one message; the text
    // after it may hold more messages or an unfinished one.
    const std::string file =
        "SP WPSRV " + HostileText(random) + "\r\n" + HostileText(random) + "\r\n/EX\r\n" + HostileText(random);
    ExportMessages split;
    SplitExportFile(file, split);
    for (const std::string& line : split.unfinished) EXPECT_FALSE(IsBpqEndLine(line)) << file;
    for (const std::vector<std::string>& message : split.messages) {
      ASSERT_FALSE(message.empty());
      EXPECT_FALSE(TrimBlanks(message[0]).empty()) << file;
      for (const std::string& line : message) EXPECT_FALSE(IsBpqEndLine(line)) << file;
      std::string request, error;
      if (!ServerRequestFromExport(message, request, error)) {
        EXPECT_FALSE(error.empty());
        continue;
      }
      const std::vector<std::string> lines = CrLfLines(request);
      // Head, subject and "/EX" are the least a request holds, even when the message was a head
      // line alone.
      ASSERT_GE(lines.size(), 3u) << request;
      // The expected sender, the first word after the first "<", is worked out here from the
      // exported head, so that it checks the rewritten head independently.
      const std::string head = tools::WithoutCtrlZ(message[0]);
      const std::vector<std::string> after = tools::Words(head.substr(head.find('<') + 1));
      std::string call;
      ASSERT_TRUE(HeaderSenderCall(lines[0], call)) << request;
      ASSERT_FALSE(after.empty());
      EXPECT_EQ(call, after[0]) << request;
      // The server reads the subject as it stands; no later line may start a
      // message, nor end this one before its last line.
      for (size_t i = 2; i < lines.size(); ++i) {
        EXPECT_FALSE(HeaderSenderCall(lines[i], call)) << request;
        // The last line is exempt because it has to be the "/EX" itself.
        if (i + 1 < lines.size()) {
          EXPECT_FALSE(IsReaderEndLine(lines[i]) || IsScannerEndLine(lines[i])) << request;
        }
      }
      EXPECT_EQ(lines.back(), kEndLine);
    }
  }
}

TEST(BpqHostileInputTest, WhatGoesToLinBpqIsOneMessageItTakesUncut) {
  test_files::ScratchDirectory scratch{"bpq-hostile"};
  const std::string import_file = scratch.path() + "/bpq-in.txt";
  std::mt19937 random(30102027);
  for (int round = 0; round < 20000; ++round) {
    const ImportFileMessages split =
        SplitImportFile("SP " + HostileText(random) + "\r\n" + HostileText(random) + "\r\n/EX\r\n");
    for (const std::vector<std::string>& message : split.messages) {
      // ReplyBid hashes whatever key it is given, so the head alone will do here in place of a
      // RequestKey.
      const std::string bid = ReplyBid("TEXT " + message[0], 0);
      std::string text, reason;
      if (!tools::ImportMessage(kBpqImport, message, bid, text, reason)) {
        EXPECT_FALSE(reason.empty());
        continue;
      }
      const std::vector<std::string> lines = CrLfLines(text);
      ASSERT_GE(lines.size(), 3u) << text;
      for (size_t i = 1; i + 1 < lines.size(); ++i) EXPECT_FALSE(IsBpqEndLine(lines[i])) << text;
      EXPECT_EQ(lines.back(), kEndLine);
      // LinBPQ takes the one message, with the server's addressee, route and
      // sender uncut and the adapter's BID.
      test_files::WriteFile(import_file, text);
      // A fresh twin for each message keeps its log and messages to this one import, so "Imported
      // 1" must be the only entry.
      testing::BpqTwin linbpq{"Q2BBS", "WPSRV", scratch.path() + "/bpq-out.txt", import_file};
      linbpq.Import();
      ASSERT_EQ(linbpq.log, std::vector<std::string>{"Imported 1"}) << text;
      const testing::StoredMessage& got = linbpq.messages.at(0);
      const tools::BbsHead sent = tools::ReadBbsHead(tools::WithoutCtrlZ(message[0]));
      EXPECT_EQ(got.to, UpperCase(sent.to)) << text;
      // A route over 40 characters is expected as its part before the first dot, and any other one
      // whole.
      EXPECT_EQ(got.via, sent.route.size() > kLongestRoute ? sent.route.substr(0, sent.route.find('.')) : sent.route)
          << text;
      // The sender is compared without its "-" suffix: "N0USR-5" would be stored as "N0USR".
      EXPECT_EQ(got.from, UpperCase(sent.from.substr(0, sent.from.find('-')))) << text;
      EXPECT_EQ(got.bid, bid) << text;
      // The three lines outside the body are head, subject and "/EX", so a text of five lines has
      // a body of two.
      EXPECT_EQ(got.body.size() + 3, lines.size()) << text;
    }
  }
}

TEST(BpqBidTest, PinnedHashAndBids) {
  // The published FNV-1a test values: the hash is the same in every build.
  EXPECT_EQ(StableHash(""), 0xcbf29ce484222325ull);
  EXPECT_EQ(StableHash("a"), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(StableHash("foobar"), 0x85944171f73967e8ull);
  // A BID written in lower case is upper-cased into the key; the last reply a key tells apart.
  const std::string request = "SP WPSRV < N0USR $9_q2bbs \r\nW1AW\r\n/EX\r\n";
  // Only the word after "BID " is upper-cased; the request itself keeps its "$9_q2bbs".
  EXPECT_EQ(RequestKey(request), "BID 9_Q2BBS TEXT " + request);
  // The index is 35, which gives the last base-36 digit, "Z", at the end of the BID.
  EXPECT_EQ(ReplyBid(RequestKey(request), kRepliesPerKey - 1), "KD7785UKLB6Z");
}

}  // namespace
}  // namespace kveldor::bpq
