// Names of the white-pages files: the white-pages path, the group digit of the
// call's second-to-last character, the call's last character and ".WP".
#pragma once

#include <string>

namespace kveldor {

// Group digit selected by a character code: 0 for digits, 1 to 9 for the
// letter ranges, -1 for a character that selects no file.
int GroupDigit(unsigned char c);

// Sets name to the white-pages file of call and returns true; returns false
// (name untouched) when the call has no file: an empty call, no group digit,
// or a call whose last two characters could make the name leave the
// white-pages set (separators, control characters, wildcard and device signs).
// file_mode "S" puts every call into group 0.
bool WpFileName(const std::string& call, const std::string& wp_path, const std::string& file_mode, std::string& name);

}  // namespace kveldor
