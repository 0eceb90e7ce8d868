/*
 * Checks how a call is turned into a file name: first the group digit by itself, then whole names,
 * then the calls that get none. The tests of refused calls run in both file modes, because mode S
 * replaces the digit only after the call has passed its checks.
 */
#include "whitepages/wp_file_name.h"

#include <gtest/gtest.h>

#include <string>

namespace kveldor {
namespace {

TEST(GroupDigitTest, CodeRangesAndTheirEdges) {
  struct Case {
    int code;
    int digit;
  };
  // Both ends of each range stand beside their neighbours, so a bound moved by one shows up here.
  const Case cases[] = {
      {0, -1},   {31, -1},  {32, -1},  {45, -1},  {47, -1},  // control, space, hyphen, slash
      {'0', 0},  {'5', 0},  {'9', 0},                        // digits
      {58, -1},  {63, -1},  {64, -1},                        // colon to at sign
      {'A', 1},  {'B', 1},  {'C', 2},  {'E', 2},  {'F', 3}, {'H', 3}, {'I', 4}, {'K', 4},
      {'L', 5},  {'N', 5},  {'O', 6},  {'Q', 6},  {'R', 7}, {'T', 7}, {'U', 8}, {'W', 8},
      {'X', 9},  {'Z', 9},  {'[', 9},  {'\\', 9}, {'`', 9}, {'a', 9}, {'z', 9},  // codes 88 to 122
      {123, -1}, {127, -1}, {128, -1}, {255, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(GroupDigit(static_cast<unsigned char>(c.code)), c.digit) << "code " << c.code;
}

TEST(WpFileNameTest, NamesFromPathGroupAndLastCharacter) {
  struct Case {
    std::string call, path, mode, name;
  };
  const Case cases[] = {
      {"W9ABC", "C:\\WP\\", " ", "C:\\WP\\1C.WP"},
      {"K5XY", "C:\\WP\\", " ", "C:\\WP\\9Y.WP"},
      {"N0Z", "C:\\WP\\", " ", "C:\\WP\\0Z.WP"},
      {"Q", "C:\\WP\\", " ", "C:\\WP\\6Q.WP"},  // one character selects its own group
      {"W9ABC", "C:\\WP\\", "S", "C:\\WP\\0C.WP"},
      {"K5XY", "C:\\WP\\", "S", "C:\\WP\\0Y.WP"},
      {"w9abc", "C:\\WP\\", " ", "C:\\WP\\9c.WP"},  // lower case: group 9, letter as given
      {"W9AB ", "C:\\WP\\", " ", "C:\\WP\\1.WP"},   // trailing space: group from B, space dropped
      {"W9ABC", "", " ", "1C.WP"},                  // empty path: current directory
      {"W9ABC", "WP\\", "s", "WP\\1C.WP"},          // only an upper-case S is the S mode
  };
  for (const Case& c : cases) {
    // The old text must be gone afterwards, as the path is assigned to name and not appended.
    std::string name = "unchanged";
    EXPECT_TRUE(WpFileName(c.call, c.path, c.mode, name)) << c.call;
    EXPECT_EQ(name, c.name) << c.call << " mode " << c.mode;
  }
}

TEST(WpFileNameTest, CallsWithoutAFile) {
  for (const char* mode : {" ", "S"}) {
    // Blank calls fail once trimmed; in the others the second-to-last character, or the only one,
    // has no group digit.
    for (const std::string call : {"", "   ", "W9/C", "W9-C", "K5@C", "K5{C", "-", "/"}) {
      std::string name = "unchanged";
      EXPECT_FALSE(WpFileName(call, "C:\\WP\\", mode, name)) << "'" << call << "' mode " << mode;
      EXPECT_EQ(name, "unchanged");
    }
  }
}

TEST(WpFileNameTest, RefusesCallsEndingInNameBreakingCharacters) {
  // The same signs and control codes as RefusedInName rejects; the two lists have to change
  // together.
  std::string refused = "/\\\"*+,:;<=>?[]|";
  for (int code = 0; code < 32; ++code) refused += static_cast<char>(code);
  for (const char* mode : {" ", "S"}) {
    for (char c : refused) {
      // The A before it selects group 1, so only the check of the last character can refuse this
      // call.
      std::string last = std::string("W9A") + c;
      std::string second = std::string("W9") + c + "A";
      std::string before_space = std::string("W9A") + c + " ";
      std::string alone(1, c);
      for (const std::string& call : {last, second, before_space, alone}) {
        std::string name = "unchanged";
        EXPECT_FALSE(WpFileName(call, "C:\\WP\\", mode, name)) << "code " << int(static_cast<unsigned char>(c));
        EXPECT_EQ(name, "unchanged");
      }
    }
  }
  // Neighbours of the refused signs still name a file.
  std::string name;
  // A gives group 1 and ^ is kept as the last character.
  EXPECT_TRUE(WpFileName("W9A^", "C:\\WP\\", " ", name));
  EXPECT_EQ(name, "C:\\WP\\1^.WP");
  // The underscore, code 95, falls in group 9, and the dot of the call stays in front of the one
  // in .WP.
  EXPECT_TRUE(WpFileName("W9_.", "C:\\WP\\", " ", name));
  EXPECT_EQ(name, "C:\\WP\\9..WP");
}

}  // namespace
}  // namespace kveldor
