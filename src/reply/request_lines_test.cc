/*
 * Checks that FirstCallWord returns the whole word around a digit, suffix included, and empty text
 * when no word has one.
 */
#include "reply/request_lines.h"

#include <gtest/gtest.h>

namespace kveldor {
namespace {

TEST(RequestLinesTest, FirstCallWordIsTheFirstWordWithADigit) {
  EXPECT_EQ(FirstCallWord("PLEASE SEND DATA FOR K2XYZ "), "K2XYZ");
  EXPECT_EQ(FirstCallWord("W1ABC@Q1BBS.NA THANKS "), "W1ABC@Q1BBS.NA");
  EXPECT_EQ(FirstCallWord("THANKS "), "");
  EXPECT_EQ(FirstCallWord("  "), "");
}

}  // namespace
}  // namespace kveldor
