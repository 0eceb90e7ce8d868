#include "tools/common/process_stamp.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace kveldor::tools {
namespace {

constexpr const char* kBootIdPath = "/proc/sys/kernel/random/boot_id";

bool OnlyOf(std::string_view text, std::string_view characters) {
  return !text.empty() && text.find_first_not_of(characters) == std::string_view::npos;
}

bool IsNumber(std::string_view text, size_t most_digits) {
  return text.size() <= most_digits && OnlyOf(text, "0123456789");
}

bool IsBootId(std::string_view text) { return text.size() <= 64 && OnlyOf(text, "0123456789abcdef-"); }

std::string_view WithoutLineEnds(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> Fields(std::string_view text) {
  std::vector<std::string_view> fields;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = std::min(text.find(' ', at), text.size());
    if (end > at) fields.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return fields;
}

std::string BootId(ToolFiles& files) {
  std::string text;
  if (!files.Read(kBootIdPath, text, 128)) return {};
  const std::string_view id = WithoutLineEnds(text);
  return IsBootId(id) ? std::string(id) : std::string();
}

// Fields 3 (the state) and 22 (the start time) of /proc/PID/stat. Field 2,
// the command name in brackets, may hold blanks and ")", so fields are
// counted from the last ")". false when the file cannot be read or reads
// wrong.
bool ReadStat(ToolFiles& files, long pid, std::string& state, std::string& start) {
  std::string stat;
  if (!files.Read("/proc/" + std::to_string(pid) + "/stat", stat, 4096)) return false;
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return false;
  const std::vector<std::string_view> fields = Fields(WithoutLineEnds(std::string_view(stat).substr(close + 1)));
  constexpr size_t kStartField = 22 - 3;  // fields[0] is field 3
  if (fields.size() <= kStartField || !IsNumber(fields[kStartField], 20)) return false;
  state = fields[0];
  start = fields[kStartField];
  return true;
}

}  // namespace

ProcessStamp StampOf(ToolFiles& files, long pid) {
  ProcessStamp stamp;
  stamp.pid = pid;
  stamp.boot_id = BootId(files);
  std::string state;
  if (!ReadStat(files, pid, state, stamp.start)) stamp.start.clear();
  return stamp;
}

std::string StampText(const ProcessStamp& stamp) {
  std::string text = std::to_string(stamp.pid);
  if (!stamp.boot_id.empty() && !stamp.start.empty()) text += " " + stamp.boot_id + " " + stamp.start;
  return text;
}

bool ReadStampText(std::string_view text, ProcessStamp& stamp) {
  const std::vector<std::string_view> fields = Fields(WithoutLineEnds(text));
  if ((fields.size() != 1 && fields.size() != 3) || !IsNumber(fields[0], 9)) return false;
  ProcessStamp read;
  read.pid = std::stol(std::string(fields[0]));
  if (read.pid <= 0) return false;
  if (fields.size() == 3) {
    if (!IsBootId(fields[1]) || !IsNumber(fields[2], 20)) return false;
    read.boot_id = fields[1];
    read.start = fields[2];
  }
  stamp = read;
  return true;
}

bool StampedProcessGone(ToolFiles& files, const ProcessStamp& stamp) {
  if (stamp.pid <= 0) return false;
  if (kill(static_cast<pid_t>(stamp.pid), 0) != 0 && errno == ESRCH) return true;
  // A stamp of the number alone (written where /proc could not be read, or
  // by an older adapter): the process with that number may be its writer.
  if (stamp.boot_id.empty() || stamp.start.empty()) return false;
  // Without the boot id there is no /proc to tell by.
  const std::string boot = BootId(files);
  if (boot.empty()) return false;
  if (boot != stamp.boot_id) return true;
  std::string state, start;
  // Not to be looked at: /proc hides other users' processes (hidepid), or
  // the process went this instant and the next look tells.
  if (!ReadStat(files, stamp.pid, state, start)) return false;
  // A zombie has ended: it holds nothing.
  return start != stamp.start || state == "Z" || state == "X";
}

}  // namespace kveldor::tools
