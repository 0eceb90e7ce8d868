// The audit log of kveldor-wp (kveldor-wp.log in the white-pages directory):
// one line for every change any command makes, and for every entry an import
// refused:
//   YYYY-MM-DD HH:MM:SS CALL WHAT WHY
// WHAT is one word (imported, changed, refused, expired, deleted, undeleted,
// locked, unlocked, set, blocked, unblocked, removed); for a refusal WHY
// begins with the reason's word. Lines are gathered and appended with one
// write, so a kill leaves each line whole or absent.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/tool_files.h"

namespace kveldor::wp {

inline constexpr const char* kAuditFileName = "kveldor-wp.log";

// "YYYY-MM-DD HH:MM:SS" (UTC) of a time in seconds.
std::string AuditTime(int64_t seconds);

class AuditLog {
 public:
  AuditLog(tools::ToolFiles& files, std::string directory, int64_t now);
  // Gathers one line; call and why are made single-line and safe.
  void Add(std::string_view call, std::string_view what, std::string_view why);
  // Appends what was gathered in one write; false (with error set) when it
  // could not be written. Nothing is gathered afterwards either way.
  bool Flush(std::string& error);
  const std::string& Path() const { return path_; }

 private:
  tools::ToolFiles& files_;
  std::string path_;
  std::string time_;
  std::string pending_;
};

struct AuditLine {
  std::string date;  // YYYY-MM-DD
  std::string call, what, why;
};

// Takes one line apart; false when it is not of the form above.
bool ParseAuditLine(std::string_view line, AuditLine& parsed);

}  // namespace kveldor::wp
