// The tests' check of what the program wrote: CR LF line ends, and an import
// file that is whole messages, with the messages as texts to compare between
// runs. Built on the message-format rules the program itself uses.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/message_format.h"
#include "common/text.h"

namespace kveldor::test_support {

inline bool EndsInCrLf(std::string_view text) { return text.size() >= 2 && text.substr(text.size() - 2) == kCrLf; }

struct ImportFileCheck {
  std::vector<std::string> messages;  // each line followed by "\n"
  std::vector<std::string> problems;  // empty when the file is whole messages
};

// Splits an import file into its whole messages. The lines in leave_out (the
// rotating lines, which differ once a run has advanced the counter) are left
// out of the message texts.
inline ImportFileCheck CheckImportFile(std::string_view text, const std::set<std::string>& leave_out = {}) {
  ImportFileMessages split = SplitImportFile(text);
  ImportFileCheck check;
  check.problems = std::move(split.problems);
  for (const std::vector<std::string>& lines : split.messages) {
    std::string message;
    for (const std::string& line : lines)
      if (!leave_out.count(line)) message += line + "\n";
    check.messages.push_back(std::move(message));
  }
  return check;
}

}  // namespace kveldor::test_support
