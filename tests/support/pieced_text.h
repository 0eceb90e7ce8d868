// Text for the seeded hostile-input tests: up to 60 pieces, each drawn at
// random from the pieces that matter to the code under test.
#pragma once

#include <random>
#include <string>
#include <vector>

namespace kveldor::test_support {

inline std::string PiecedText(std::mt19937& random, const std::vector<std::string>& pieces) {
  std::uniform_int_distribution<size_t> piece(0, pieces.size() - 1);
  std::string text;
  for (int i = std::uniform_int_distribution<int>(0, 60)(random); i > 0; --i) text += pieces[piece(random)];
  return text;
}

}  // namespace kveldor::test_support
