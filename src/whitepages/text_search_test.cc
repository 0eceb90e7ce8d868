#include "whitepages/text_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace kveldor {
namespace {

TEST(FindInText, EdgesOfTextAndBlocks) {
  // A text long enough for the block search, with the key placed at the
  // positions where a block, or the text, begins or ends.
  const std::string filler(200, 'x');
  const std::string key = "C~W9ABC";
  for (size_t at : {size_t{0}, size_t{1}, size_t{24}, size_t{25}, size_t{31}, size_t{32}, size_t{33}, size_t{63},
                    size_t{64}, size_t{193}}) {
    std::string text = filler;
    text.replace(at, key.size(), key);
    text.resize(200);
    SCOPED_TRACE(at);
    EXPECT_EQ(FindInText(text, key), text.find(key));
    EXPECT_EQ(FindInText(text, key), at);
  }
  EXPECT_EQ(FindInText(filler, key), std::string::npos);
  EXPECT_EQ(FindInText(filler, ""), 0u);
  EXPECT_EQ(FindInText("", "C~"), std::string::npos);
  EXPECT_EQ(FindInText("C~", "C~W"), std::string::npos);
  EXPECT_EQ(FindInText(filler + "C~W9AB", key), std::string::npos);  // cut short by the end of the text
}

TEST(FindInText, FirstOfSeveralAndPrefixOfALongerCall) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "C~K" + std::to_string(i % 10) + "ABL Q~Q1BBS N~Pat\r\n";
  text += "C~W9ABBL N~Sam\r\nC~W9ABL N~Al\r\n";
  EXPECT_EQ(FindInText(text, "C~W9AB"), text.find("C~W9ABBL"));
  EXPECT_EQ(FindInText(text, "C~W9ABL"), text.find("C~W9ABL N~Al"));
  EXPECT_EQ(FindInText(text, "C~K3ABL"), text.find("C~K3ABL"));
}

TEST(FindInText, AgreesWithTheStandardSearch) {
  // Small alphabets make partial matches and near misses common; bytes above
  // 127 and NUL are included.
  std::mt19937 rng(12345);
  const std::string alphabets[] = {"ab", "C~K9L", std::string("A\0\x80\xff~", 5)};
  for (int round = 0; round < 20000; ++round) {
    const std::string& alphabet = alphabets[round % 3];
    std::string text(rng() % 300, ' ');
    for (char& c : text) c = alphabet[rng() % alphabet.size()];
    std::string key;
    if (!text.empty() && rng() % 2) {
      size_t start = rng() % text.size();
      key = text.substr(start, 1 + rng() % 12);
    } else {
      key.resize(1 + rng() % 8);
      for (char& c : key) c = alphabet[rng() % alphabet.size()];
    }
    ASSERT_EQ(FindInText(text, key), text.find(key)) << "round " << round;
  }
}

}  // namespace
}  // namespace kveldor
