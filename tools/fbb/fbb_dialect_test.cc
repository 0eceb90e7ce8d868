/*
 * Checks both directions of the conversion, first with tables of input and exact expected output,
 * then with random text built from pieces that matter to the formats. The table tests pin down the
 * bytes written and the refusals. The random tests have no expected text, so they read each
 * accepted result back with the message_format functions and check rules that must hold whatever
 * went in. The BID and lock name helpers are checked by plain examples.
 */
#include "tools/fbb/fbb_dialect.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/message_format.h"
#include "tests/support/import_file_check.h"
#include "tests/support/pieced_text.h"

namespace kveldor::fbb {
namespace {

// The whole request is compared as one string, so a lost blank after the call, a bare LF or a
// missing end line fails as surely as a wrong word.
TEST(ServerRequestTest, FbbsRequestFileBecomesOneServerMessage) {
  struct Case {
    const char* what;
    std::string fbb, request, sender;
  };
  const Case cases[] = {
      {"FBB's layout: LF head and subject, CR LF body, an added empty line and /EX",
       "SP WPSRV < N0CALL\nW1AW\nhello body\r\n\n/EX\n", "SP WPSRV < N0CALL \r\nW1AW\r\nhello body\r\n\r\n/EX\r\n",
       "N0CALL"},
      {"routing lines stay for the server to find the home BBS",
       "SP WPSRV < K5XY\nWP\nR:261221/2104Z @:Q3BBS.TX.USA.NA #:77 $:77_Q3BBS\r\nW1AW\r\n\n/EX\n",
       "SP WPSRV < K5XY \r\nWP\r\nR:261221/2104Z @:Q3BBS.TX.USA.NA #:77 $:77_Q3BBS\r\nW1AW\r\n\r\n/EX\r\n", "K5XY"},
      {"words after the sender are kept, a missing blank before the call is supplied",
       "SP WPSRV <N0CALL $12_Q1BBS\nI\n/EX\n", "SP WPSRV < N0CALL $12_Q1BBS \r\nI\r\n/EX\r\n", "N0CALL"},
      {"no subject, no body, no end line", "SP WPSRV < N0CALL", "SP WPSRV < N0CALL \r\n\r\n/EX\r\n", "N0CALL"},
      {"the first line FBB takes as the end ends the message; what follows is not the server's",
       "SP WPSRV < N0CALL\nWP\nW1AW\n/ex\nSP WPSRV < VICTIM \nK7NOT\n/EX\n",
       "SP WPSRV < N0CALL \r\nWP\r\nW1AW\r\n/EX\r\n", "N0CALL"},
      {"a body line that would read as a further head loses its < signs",
       "SP WPSRV < N0CALL\nWP\nW1AW\n  /EX indented\nSP WPSRV < VICTIM X\n<<a b\n/EX\n",
       "SP WPSRV < N0CALL \r\nWP\r\nW1AW\r\n  /EX indented\r\nSP WPSRV ( VICTIM X\r\n((a b\r\n/EX\r\n", "N0CALL"},
      {"lines that cannot be heads keep their <", "SP WPSRV < N0CALL\nWP\nW1AW <\n<W1AW\n/EX\n",
       "SP WPSRV < N0CALL \r\nWP\r\nW1AW <\r\n<W1AW\r\n/EX\r\n", "N0CALL"},
      {"Ctrl-Z (a file end for the server) goes; lone CRs end lines as for the server",
       std::string("SP WPSRV < N0CALL\rW1AW\x1a\rbody\x1a more\r/EX\r"),
       "SP WPSRV < N0CALL \r\nW1AW\r\nbody more\r\n/EX\r\n", "N0CALL"},
      {"empty lines before the head are passed over", "\n\nSP WPSRV < N0CALL\nI\n/EX\n",
       "SP WPSRV < N0CALL \r\nI\r\n/EX\r\n", "N0CALL"},
  };
  for (const Case& c : cases) {
    std::string request, sender, error;
    // A refusal ends the test here, since the outputs compared below mean something only after
    // success.
    ASSERT_TRUE(ServerRequestFromFbb(c.fbb, request, sender, error)) << c.what << ": " << error;
    EXPECT_EQ(request, c.request) << c.what;
    EXPECT_EQ(sender, c.sender) << c.what;
  }
}

TEST(ServerRequestTest, RefusesFilesWithoutASender) {
  // The first two inputs hold no line but blank ones and are refused before any head is read. The
  // other two have a head line, one without "<" and one with only blanks after it.
  for (const char* fbb : {"", "\n\n", "SP WPSRV\nW1AW\n/EX\n", "SP WPSRV <   \nW1AW\n/EX\n"}) {
    std::string request, sender, error;
    EXPECT_FALSE(ServerRequestFromFbb(fbb, request, sender, error)) << fbb;
    EXPECT_FALSE(error.empty());
  }
}

TEST(FbbImportTest, MessagesInFbbsDialect) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::string text;
  };
  // The lines go in without line ends, as a split import file gives them. Every case is offered
  // the BID K0001_Q1BBS, and only the head with its own $BID1 leaves it unused. The 40-character
  // route comes out as Q4BBS alone rather than cut off at character 31, which would leave a broken
  // route. "/EXAMPLE9 ?" is indented because its first three characters are enough to make it an
  // end line. A head followed directly by "/EX" gains an empty subject line.
  const Case cases[] = {
      {"a reply gets the # line and the BID",
       {"SP N0CALL < WPSRV", "Accepted > W1AW ", "Hello N0CALL", "", "/EX"},
       "#\r\nSP N0CALL < WPSRV $K0001_Q1BBS\r\nAccepted > W1AW \r\nHello N0CALL\r\n\r\n/EX\r\n"},
      {"a forward message gets a BID for the bare $ FBB refuses",
       {"SP WP@N9ZZZ $ < N0CALL", "WP REQUEST", "R:261221/2058Z @:Q3BBS.TX.USA.NA #:29130 ", "", "K7NOT ?", "", "/EX"},
       "#\r\nSP WP@N9ZZZ < N0CALL $K0001_Q1BBS\r\nWP REQUEST\r\nR:261221/2058Z @:Q3BBS.TX.USA.NA #:29130 \r\n\r\n"
       "K7NOT ?\r\n\r\n/EX\r\n"},
      {"an addressee with a route",
       {"SP K5XY@Q3BBS.TX.USA.NA < WPSRV", "Accepted > Wpage request", "/EX"},
       "#\r\nSP K5XY@Q3BBS.TX.USA.NA < WPSRV $K0001_Q1BBS\r\nAccepted > Wpage request\r\n/EX\r\n"},
      {"a route longer than 31 characters is cut back to the BBS's call",
       {"SP K9AAA@Q4BBS.#NORTHWOODSX.NORTHWISC.WI.USA.NOAM < WPSRV", "s", "/EX"},
       "#\r\nSP K9AAA@Q4BBS < WPSRV $K0001_Q1BBS\r\ns\r\n/EX\r\n"},
      {"a route of exactly 31 characters stays",
       {"SP K9AAA@Q4BBS.#NORTHWOODSXY.WI.USA.NOAM < WPSRV", "s", "/EX"},
       "#\r\nSP K9AAA@Q4BBS.#NORTHWOODSXY.WI.USA.NOAM < WPSRV $K0001_Q1BBS\r\ns\r\n/EX\r\n"},
      {"blanks around the @ of a forward address",
       {"SP WP @ N9ZZZ $ < N0CALL", "s", "/EX"},
       "#\r\nSP WP@N9ZZZ < N0CALL $K0001_Q1BBS\r\ns\r\n/EX\r\n"},
      {"body lines FBB would end the message at are indented; Ctrl-Z goes",
       {"SP N0CALL < WPSRV", "s\x1a", "/EXAMPLE9 ?", "/ex", "text\x1a more", "/EX"},
       "#\r\nSP N0CALL < WPSRV $K0001_Q1BBS\r\ns\r\n /EXAMPLE9 ?\r\n /ex\r\ntext more\r\n/EX\r\n"},
      {"a BID of its own is kept, after the sender",
       {"SB ALL@WW $BID1 < WPSRV", "s", "/EX"},
       "#\r\nSB ALL@WW < WPSRV $BID1\r\ns\r\n/EX\r\n"},
      {"a head and end line alone", {"SP N0CALL < WPSRV", "/EX"}, "#\r\nSP N0CALL < WPSRV $K0001_Q1BBS\r\n\r\n/EX\r\n"},
  };
  for (const Case& c : cases) {
    std::string text, reason;
    ASSERT_TRUE(tools::ImportMessage(kFbbImport, c.lines, "K0001_Q1BBS", text, reason)) << c.what << ": " << reason;
    EXPECT_EQ(text, c.text) << c.what;
  }
}

TEST(FbbImportTest, HeadsFbbWouldRefuse) {
  // Names over the limit are refused, not shortened, as a shortened call would be a different one.
  // A long route is refused only when it is too long even cut back to its call, as here, where it
  // has no dot to cut at.
  const std::vector<std::vector<std::string>> cases = {
      {"SP N0CALL < WPSERVER", "s", "/EX"},      // sender of eight characters
      {"SP N0CALLX@Q1BBS < WPSRV", "s", "/EX"},  // addressee of seven
      {"SP @Q1BBS < WPSRV", "s", "/EX"},
      {"SP N0CALL", "s", "/EX"},                                            // no sender
      {"SP N0CALL@Q12345678901234567890123456789012 < WPSRV", "s", "/EX"},  // a 32-character call as route
      {"not a head", "/EX"},
  };
  for (const auto& lines : cases) {
    std::string text, reason;
    EXPECT_FALSE(tools::ImportMessage(kFbbImport, lines, "", text, reason)) << lines[0];
    // The reason must be filled in, as it is all a caller has to report about a refused message.
    EXPECT_FALSE(reason.empty());
  }
}

TEST(FbbImportTest, RequestBids) {
  EXPECT_EQ(RequestBid(0, 1, "Q1BBS"), "K0001_Q1BBS");
  EXPECT_EQ(RequestBid(1, 0, "Q1BBS"), "K0010_Q1BBS");
  // The top of the range: n = 46655 * 36 + 35 = 36^4 - 1, which is Z in all four places. The
  // lower-case call also shows the upper-casing.
  EXPECT_EQ(RequestBid(36 * 36 * 36 - 1, 35, "q12bbs"), "KZZZZ_Q12BBS");
  // Request 46657 leaves 1 after the modulo, so n = 1 * 36 + 1 = 37, written "0011", the same BID
  // as request 1 with index 1.
  EXPECT_EQ(RequestBid(36 * 36 * 36 + 1, 1, "Q1BBS"), "K0011_Q1BBS");  // counts round
  // One "K", four digits, "_" and the call cut to "TOOLON" make 12.
  EXPECT_EQ(RequestBid(5, 2, "TOOLONGCALL").size(), 12u);
}

// Text made of the pieces that matter to both sides: heads, end lines,
// routing lines, "<", "$", blanks, every kind of line end, Ctrl-Z and NUL.
std::string HostileText(std::mt19937& random) {
  // The NUL piece is built with a count because a "\0" literal would be read as an empty string.
  static const std::vector<std::string> kPieces = {"SP ",    "SB ",
                                                   "S",      "<",
                                                   " < ",    "$",
                                                   " $ ",    "@",
                                                   "/EX",    "/ex",
                                                   " /EX",   "R:",
                                                   "#",      "W1AW",
                                                   "N0CALL", " ",
                                                   "\t",     "\r",
                                                   "\n",     "\r\n",
                                                   "\x1a",   std::string(1, '\0'),
                                                   "~",      "Q2BBS.WI.USA.NA",
                                                   "WPSRV"};
  // The generator is passed by reference, so each call moves it on and the next text differs.
  return test_support::PiecedText(random, kPieces);
}

std::vector<std::string> CrLfLines(const std::string& text) {
  // EXPECT rather than ASSERT, because ASSERT can be used only in functions that return void.
  EXPECT_TRUE(test_support::EndsInCrLf(text)) << "every line ends in CR LF";
  return SplitImportLines(text);
}

TEST(HostileInputTest, AnFbbRequestAlwaysGivesTheServerExactlyOneMessage) {
  // A fixed seed makes the generator give the same sequence on each run, so a failing round can be
  // repeated.
  std::mt19937 random(20261222);
  for (int round = 0; round < 20000; ++round) {
    const std::string fbb = HostileText(random);
    std::string request, sender, error;
    // Random text often has no valid head. A refusal is a proper answer, and the rules below apply
    // only to requests that were accepted.
    if (!ServerRequestFromFbb(fbb, request, sender, error)) continue;
    const std::vector<std::string> lines = CrLfLines(request);
    // Head, subject and "/EX" are there even when the input had a head alone. The indexing below
    // relies on this.
    ASSERT_GE(lines.size(), 3u) << fbb;
    std::string call;
    ASSERT_TRUE(HeaderSenderCall(lines[0], call)) << fbb;
    EXPECT_EQ(call, sender);
    // No later line can start a message of its own, whatever the server skips to.
    for (size_t i = 2; i < lines.size(); ++i) EXPECT_FALSE(HeaderSenderCall(lines[i], call)) << fbb;
    EXPECT_EQ(lines.back(), "/EX");
    EXPECT_EQ(request.find('\x1a'), std::string::npos);
  }
}

TEST(HostileInputTest, WhatGoesToFbbIsAlwaysOneWholeMessage) {
  std::mt19937 random(122026);
  for (int round = 0; round < 20000; ++round) {
    // The leading "SP " gives the first line a chance of being a head, and the closing "/EX" gives
    // the text an end line. The random parts may hold end lines too, so one text can split into
    // several messages, each checked by itself.
    const ImportFileMessages split =
        SplitImportFile("SP " + HostileText(random) + "\r\n" + HostileText(random) + "\r\n/EX\r\n");
    for (const auto& message : split.messages) {
      std::string text, reason;
      if (!tools::ImportMessage(kFbbImport, message, "K0001_Q1BBS", text, reason)) continue;
      const std::vector<std::string> lines = CrLfLines(text);
      // The "#" line, head, subject and "/EX" are the least a message can have.
      ASSERT_GE(lines.size(), 4u);
      EXPECT_EQ(lines[0], "#");
      // The added blank lets a bare "$" at the very end of the head match as well.
      EXPECT_EQ((lines[1] + " ").find(" $ "), std::string::npos) << lines[1];
      // FBB takes the subject line as it stands; from the body on, only the last line ends the message.
      for (size_t i = 3; i + 1 < lines.size(); ++i) EXPECT_FALSE(IsScannerEndLine(lines[i])) << text;
      // The loop above stops one short of this line, which is the one place an end line is
      // required.
      EXPECT_EQ(lines.back(), "/EX");
      EXPECT_EQ(text.find('\x1a'), std::string::npos);
    }
  }
}

TEST(FbbConfTest, LockNames) {
  EXPECT_EQ(FbbLockName("/var/ax25/fbb/mail/mail.in"), "/var/ax25/fbb/mail/mail.lck");
  EXPECT_EQ(FbbLockName("/data/import"), "/data/import.lck");
  // The only dot is in the directory name, so ".lck" is appended. Cutting at that dot would give
  // "/data.lck", in another directory.
  EXPECT_EQ(FbbLockName("/data.d/import"), "/data.d/import.lck");
  EXPECT_EQ(FbbLockName("MAIL.IN"), "MAIL.lck");
}

}  // namespace
}  // namespace kveldor::fbb
