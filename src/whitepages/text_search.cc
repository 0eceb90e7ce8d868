#include "whitepages/text_search.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KVELDOR_AVX2_SEARCH 1
#endif

namespace kveldor {
namespace {

#ifdef KVELDOR_AVX2_SEARCH
// Texts shorter than this are left to the plain search.
constexpr size_t kMinTextForBlocks = 64;

bool HaveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}

// Needs 2 <= key.size() <= text.size().
__attribute__((target("avx2"))) size_t FindByBlocks(std::string_view text, std::string_view key) {
  const char* s = text.data();
  const size_t n = key.size();
  const size_t last = text.size() - n;  // the last position the key can start at
  const size_t mid = n / 2;             // 1 <= mid < n
  const __m256i first_byte = _mm256_set1_epi8(key[0]);
  const __m256i middle_byte = _mm256_set1_epi8(key[mid]);
  size_t i = 0;
  // A block tests the start positions i to i + 31, all at most last; its
  // loads end at s[i + 31] and s[i + mid + 31], both before s[last + n].
  for (; i + 31 <= last; i += 32) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + mid));
    uint32_t mask = static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, first_byte), _mm256_cmpeq_epi8(b, middle_byte))));
    while (mask != 0) {
      const size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
      if (std::memcmp(s + at, key.data(), n) == 0) return at;
      mask &= mask - 1;
    }
  }
  for (; i <= last; ++i)
    if (s[i] == key[0] && std::memcmp(s + i, key.data(), n) == 0) return i;
  return std::string_view::npos;
}
#endif

}  // namespace

size_t FindInText(std::string_view text, std::string_view key) {
#ifdef KVELDOR_AVX2_SEARCH
  if (key.size() >= 2 && key.size() <= text.size() && text.size() >= kMinTextForBlocks && HaveAvx2())
    return FindByBlocks(text, key);
#endif
  return text.find(key);
}

}  // namespace kveldor
