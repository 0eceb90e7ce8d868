/*
 * Checks the text helpers against literal expected values, mostly at their edges: bytes above 7Fh,
 * empty text, mixed blanks and control characters, and incomplete UTF-8. Each test calls the
 * functions directly and shares no fixture, so the order of the tests does not matter.
 */
#include "common/text.h"

#include <gtest/gtest.h>

namespace kveldor {
namespace {

TEST(TextTest, CaseAndBlanksTouchOnlyAsciiLettersAndSpaces) {
  EXPECT_EQ(UpperCase("w1aw-\xe9z"), "W1AW-\xe9Z");
  // The tab stops the trim from the right, so only the blank after it goes.
  EXPECT_EQ(TrimBlanks("  a b\t "), "a b\t");
  EXPECT_EQ(TrimTrailingControls("Pat \r\x01"), "Pat");
}

TEST(TextTest, NumberTextHasSignPosition) {
  EXPECT_EQ(NumberText(53), " 53");
  EXPECT_EQ(NumberText(0), " 0");
  EXPECT_EQ(NumberText(-7), "-7");
}

TEST(TextTest, NumericValueReadsLikeTheStoredFilesExpect) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {" 2    ", 2}, {"12abc", 12}, {"abc", 0},  {"", 0},      {"-3", -3},
      {"&H99", 153}, {"&h1f", 31},  {"1 2", 12}, {"2.5", 2.5}, {"\t7", 7},
  };
  // The text is printed on failure, since the loop would not otherwise show which case it was.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(NumericValue(c.text), c.value) << c.text;
}

TEST(TextTest, SortsAfterBlankComparesBytesUnsigned) {
  EXPECT_FALSE(SortsAfterBlank(""));
  EXPECT_FALSE(SortsAfterBlank(" "));
  EXPECT_FALSE(SortsAfterBlank("\tX"));
  EXPECT_TRUE(SortsAfterBlank("  "));
  EXPECT_TRUE(SortsAfterBlank("!"));
  // E9h would be negative as a signed char and sort before the blank.
  EXPECT_TRUE(SortsAfterBlank("\xe9"));
}

TEST(TextTest, FitToFillsOrCuts) {
  EXPECT_EQ(FitTo("ab", 4), "ab  ");
  EXPECT_EQ(FitTo("abcdef", 4), "abcd");
}

TEST(TextTest, LatinCaseOfUtf8Letters) {
  const std::pair<std::string, std::string> upper[] = {
      {"hélène dupré, œuvre ÷ ÿ", "HÉLÈNE DUPRÉ, ŒUVRE ÷ ÿ"},
      {"\xC3", "\xC3"},                  // a lone lead byte at the end
      {"\xC3\xA9\xA9", "\xC3\xA9\xA9"},  // not a whole character: left as it is
      {"w1aw-\xe9z", "W1AW-\xe9Z"},      // Latin-1 bytes as UpperCase leaves them
  };
  for (const auto& [text, result] : upper) EXPECT_EQ(UpperCaseLatin(text), result) << text;
  // The multiplication sign is C3 97, inside the range of capitals, so it shows that the exception
  // holds.
  EXPECT_EQ(LowerCaseLatin("HÉLÈNE × ŒUVRE"), "hélène × œuvre");
}

}  // namespace
}  // namespace kveldor
