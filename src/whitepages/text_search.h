// The substring search of a white-pages lookup. A white-pages file is one text
// of up to 32,767 bytes in which nearly every record begins with the same
// "C~", so a search that stops at each occurrence of the key's first byte
// spends most of its time there.
#pragma once

#include <cstddef>
#include <string_view>

namespace kveldor {

// First position of key in text, or std::string_view::npos: always the answer
// of text.find(key). Where the processor has AVX2, 32 positions at a time are
// tested against the key's first and middle bytes before any is compared in
// full.
size_t FindInText(std::string_view text, std::string_view key);

}  // namespace kveldor
