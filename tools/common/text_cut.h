// Cutting values to the byte sizes of fixed fields without splitting a
// UTF-8 character.
#pragma once

#include <cstddef>
#include <string_view>

namespace kveldor::tools {

// True when text is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing past U+10FFFF). Plain ASCII is.
bool IsValidUtf8(std::string_view text);

// The first max_bytes bytes of text, or all of it when it is shorter. Text
// that is valid UTF-8 is cut before the character that would not fit whole,
// so the result is valid UTF-8 too; any other text (Latin-1, say) is cut at
// max_bytes exactly.
std::string_view CutToBytes(std::string_view text, size_t max_bytes);

}  // namespace kveldor::tools
