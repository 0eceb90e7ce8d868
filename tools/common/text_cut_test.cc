/*
 * Pins down where CutToBytes cuts and which texts IsValidUtf8 accepts. The two belong together,
 * since validity of the whole text decides whether a cut backs up to a character boundary or falls
 * exactly at the limit.
 */
#include "tools/common/text_cut.h"

#include <gtest/gtest.h>

#include <string>

namespace kveldor::tools {
namespace {

TEST(TextCutTest, CutsValidUtf8BeforeACharacterAndOtherBytesAtTheLimit) {
  struct Case {
    const char* what;
    std::string text;
    size_t max;
    std::string want;
  };
  // Some literals are split because a hex escape takes in every hex digit that follows: "\xAC" "c"
  // written as one would be a single escape. As an example of the limits, "Jos\xC3\xA9" is five
  // bytes, so 5 keeps it whole and 4 leaves "Jos".
  const Case cases[] = {
      {"ASCII", "Madison, WI", 7, "Madison"},
      {"shorter than the limit", "Pat", 12, "Pat"},
      {"at the limit", "Pat", 3, "Pat"},
      {"limit zero", "Pat", 0, ""},
      {"cut after a whole two-byte character", "Jos\xC3\xA9", 5, "Jos\xC3\xA9"},
      {"cut inside a two-byte character", "Jos\xC3\xA9", 4, "Jos"},
      {"cut inside a three-byte character", "ab\xE2\x82\xAC", 4, "ab"},
      {"cut after a three-byte character",
       "ab\xE2\x82\xAC"
       "c",
       5, "ab\xE2\x82\xAC"},
      {"cut inside a four-byte character",
       "a\xF0\x9F\x93\xBB"
       "b",
       3, "a"},
      {"only a character that does not fit", "\xC3\x89", 1, ""},
      {"Latin-1 is cut at the limit", "Jos\xE9 Mu\xF1oz", 6, "Jos\xE9 M"},
      {"a stray continuation byte elsewhere: cut as bytes",
       "\x80"
       "ab\xC3\xA9",
       4,
       "\x80"
       "ab\xC3"},
      {"overlong form is not UTF-8",
       "ab\xC0\xAF"
       "cd",
       3, "ab\xC0"},
      {"surrogate is not UTF-8",
       "a\xED\xA0\x80"
       "b",
       2, "a\xED"},
      {"past U+10FFFF is not UTF-8", "a\xF4\x90\x80\x80", 3, "a\xF4\x90"},
      {"a character torn at the end is not UTF-8", "ab\xC3\xA9\xE2\x82", 3, "ab\xC3"},
  };
  for (const Case& c : cases) {
    const std::string got(CutToBytes(c.text, c.max));
    EXPECT_EQ(got, c.want) << c.what;
    EXPECT_LE(got.size(), c.max) << c.what;
    // An invalid text promises nothing about its cut. In the torn row the damage lies beyond the
    // limit, yet the cut still splits the earlier character.
    if (IsValidUtf8(c.text)) {
      EXPECT_TRUE(IsValidUtf8(got)) << c.what;
    }
  }
}

TEST(TextCutTest, TellsUtf8FromOtherBytes) {
  EXPECT_TRUE(IsValidUtf8(""));
  EXPECT_TRUE(IsValidUtf8("W1AW Newington"));
  // The last character is U+10FFFF, the highest that is valid.
  EXPECT_TRUE(IsValidUtf8("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x93\xBB\xF4\x8F\xBF\xBF"));
  for (const char* bad : {"\xE9", "\xC1\xBF", "\xE0\x9F\xBF", "\xF0\x8F\xBF\xBF", "\xF5\x80\x80\x80", "\xC3"})
    EXPECT_FALSE(IsValidUtf8(bad)) << bad;
}

}  // namespace
}  // namespace kveldor::tools
