/*
 * Checks bytes for well-formed UTF-8 and uses that answer to decide whether a cut may move back to
 * a character's start.
 */
#include "tools/common/text_cut.h"

namespace kveldor::tools {
namespace {

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    size_t length;
    // Narrowing the second byte is enough to keep out the overlong, surrogate and too-large forms;
    // later bytes need just the continuation pattern.
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (b < 0x80) length = 1;
    else if (b >= 0xC2 && b <= 0xDF) length = 2;
    else if (b >= 0xE0 && b <= 0xEF) {
      length = 3;
      if (b == 0xE0) low = 0xA0;   // overlong
      if (b == 0xED) high = 0x9F;  // surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4;
      if (b == 0xF0) low = 0x90;   // overlong
      if (b == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
      return false;
    }
    if (text.size() - i < length) return false;
    for (size_t k = 1; k < length; ++k) {
      const unsigned char c = static_cast<unsigned char>(text[i + k]);
      if (k == 1 ? (c < low || c > high) : !IsContinuation(c)) return false;
    }
    i += length;
  }
  return true;
}

std::string_view CutToBytes(std::string_view text, size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  size_t cut = max_bytes;
  // text[cut] is the first byte dropped. For "Jos\xC3\xA9" cut to 4 it is A9, a continuation, so
  // cut moves to 3, where C3 starts the character, and "Jos" remains.
  if (IsValidUtf8(text))
    while (cut > 0 && IsContinuation(static_cast<unsigned char>(text[cut]))) --cut;
  return text.substr(0, cut);
}

}  // namespace kveldor::tools
