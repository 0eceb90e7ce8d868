// Small text cuts the BBS adapters share when they read message head lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kveldor::tools {

// text without its Ctrl-Z characters (the BBSes' end-of-message mark).
std::string WithoutCtrlZ(std::string_view text);

// The words of text, split at runs of blanks and tabs.
std::vector<std::string> Words(std::string_view text);

}  // namespace kveldor::tools
