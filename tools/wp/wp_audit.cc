/*
 * Gathers change lines in memory, appends them to the log file in one write, and takes such lines
 * apart again. An AuditLog fixes its time when it is built, so the lines of one object share it.
 * Call and what must be single words, because ParseAuditLine splits at blanks.
 */
#include "tools/wp/wp_audit.h"

#include <ctime>

#include "tools/wp/wp_junk.h"

namespace kveldor::wp {

std::string AuditTime(int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  char text[32] = "0000-00-00 00:00:00";
  if (gmtime_r(&t, &tm) != nullptr) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

AuditLog::AuditLog(tools::ToolFiles& files, std::string directory, int64_t now)
    : files_(files), path_(std::move(directory) + "/" + kAuditFileName), time_(AuditTime(now)) {}

void AuditLog::Add(std::string_view call, std::string_view what, std::string_view why) {
  std::string line = time_ + " " + PrintableWord(call, 20) + " " + PrintableWord(what, 20) + " ";
  // Control characters turn into blanks, so a line break in why cannot start a second line.
  for (char c : why.substr(0, 400)) line += static_cast<unsigned char>(c) < 32 || c == 127 ? ' ' : c;
  pending_ += line + "\n";
}

bool AuditLog::Flush(std::string& error) {
  if (pending_.empty()) return true;
  const tools::FileStatus written = files_.Append(path_, pending_);
  // Cleared even after a failure, so a later Flush does not append these lines.
  pending_.clear();
  if (!written) error = written.Describe("cannot append to", path_);
  return static_cast<bool>(written);
}

bool ParseAuditLine(std::string_view line, AuditLine& parsed) {
  // Date, time, call, what, why.
  if (line.size() < 24 || line[4] != '-' || line[7] != '-' || line[10] != ' ' || line[13] != ':') return false;
  parsed.date = std::string(line.substr(0, 10));
  // Date and time take 19 characters and a blank, so the call begins at 20.
  const size_t call_end = line.find(' ', 20);
  if (call_end == std::string_view::npos) return false;
  const size_t what_end = line.find(' ', call_end + 1);
  if (what_end == std::string_view::npos) return false;
  parsed.call = std::string(line.substr(20, call_end - 20));
  parsed.what = std::string(line.substr(call_end + 1, what_end - call_end - 1));
  parsed.why = std::string(line.substr(what_end + 1));
  return !parsed.call.empty() && !parsed.what.empty();
}

}  // namespace kveldor::wp
