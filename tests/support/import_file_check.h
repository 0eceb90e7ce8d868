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

// FBB's import file as the adapter writes it: each message after a "#" line,
// with a BID from its request's number last in its head. The messages come
// without their "#" lines and with " $BID" for each BID (a request number a
// killed or failed run took and never used moves the BIDs on); a message
// without its "#" line before it is a problem.
inline ImportFileCheck CheckFbbImportFile(std::string_view text, const std::set<std::string>& leave_out = {}) {
  std::string plain;
  std::vector<std::string> problems;
  bool after_hash = false;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    std::string line(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    start = end == std::string_view::npos ? text.size() : end + 1;
    if (line == "#\r") {
      after_hash = true;
      continue;
    }
    if (line.rfind("SP ", 0) == 0) {
      if (!after_hash) problems.push_back("no # line before " + line);
      const size_t bid = line.rfind(" $K");
      if (bid != std::string::npos) line = line.substr(0, bid) + " $BID\r";
    }
    after_hash = false;
    plain += line + "\n";
  }
  ImportFileCheck check = CheckImportFile(plain, leave_out);
  check.problems.insert(check.problems.begin(), problems.begin(), problems.end());
  return check;
}

}  // namespace kveldor::test_support
