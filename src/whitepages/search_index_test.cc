/*
 * Checks MatchesPattern alone, with no index file, on wildcards at the start, middle and end of a
 * pattern.
 */
#include "whitepages/search_index.h"

#include <gtest/gtest.h>

namespace kveldor {
namespace {

TEST(SearchIndexTest, PatternsMatchWholeCalls) {
  struct Case {
    const char* call;
    const char* pattern;
    bool matches;
  };
  // The two AB runs may not overlap: ABA holds one B, so *AB*AB fails there, while ABAB satisfies
  // it.
  const Case cases[] = {
      {"W1AW", "W1A*", true},   {"W1AW", "*1AW", true},   {"W1AW", "W?AW", true},   {"W1AW", "W1A", false},
      {"W1AWX", "W1AW", false}, {"W1AW", "*1*W", true},   {"W1AW", "W1AW*", true},  {"AAB", "*AB", true},
      {"ABAB", "*AB*AB", true}, {"ABA", "*AB*AB", false}, {"W1AW", "W1AW?", false}, {"", "*", true},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchesPattern(c.call, c.pattern), c.matches) << c.call << " " << c.pattern;
}

}  // namespace
}  // namespace kveldor
