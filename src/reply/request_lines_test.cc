#include "reply/request_lines.h"

#include <gtest/gtest.h>

namespace kveldor {
namespace {

TEST(RequestLinesTest, EndLineIsJudgedOnTheFirstThreeCharacters) {
  for (const char* yes : {"/EX", "/ex", "/Ex more", "/EXIT"}) EXPECT_TRUE(IsRequestEndLine(yes)) << yes;
  for (const char* no : {" /EX", "/E", "", "EX"}) EXPECT_FALSE(IsRequestEndLine(no)) << no;
}

TEST(RequestLinesTest, FirstCallWordIsTheFirstWordWithADigit) {
  EXPECT_EQ(FirstCallWord("PLEASE SEND DATA FOR K2XYZ "), "K2XYZ");
  EXPECT_EQ(FirstCallWord("W1ABC@Q1BBS.NA THANKS "), "W1ABC@Q1BBS.NA");
  EXPECT_EQ(FirstCallWord("THANKS "), "");
  EXPECT_EQ(FirstCallWord("  "), "");
}

}  // namespace
}  // namespace kveldor
