// "key = value" configuration lines, as in fbb.conf and the adapters' own
// configuration files.
#pragma once

#include <string>
#include <string_view>

namespace kveldor::tools {

// A "key = value" line, tabs read as blanks and both sides trimmed. False for
// a line without "=", or whose key is empty or starts with "#" (a comment).
bool SplitConfLine(const std::string& line, std::string& key, std::string& value);

// The value of the first line for key (keys in any case); empty when the key
// is absent.
std::string ConfValue(std::string_view conf, std::string_view key);

}  // namespace kveldor::tools
