/*
 * Turns locks, deletions and block patterns into text and back, and keeps that text in a file of
 * the white-pages directory. On reading, each line passes through OneLine to ParseLine and lands
 * in a map of WpState or, if unreadable, in other_lines. FormatWpState cleans free text with the
 * same OneLine, which keeps one item on one line over repeated rewrites. A write replaces the
 * whole file, so items not read into the state beforehand are lost.
 */
#include "tools/wp/wp_state.h"

#include <charconv>

#include "common/message_format.h"
#include "common/text.h"
#include "tools/wp/wp_entry.h"
#include "tools/wp/wp_junk.h"

namespace kveldor::wp {
namespace {

constexpr size_t kLargestState = 16 * 1024 * 1024;

// The last word takes the rest of the line with its inner blanks: with most = 6, a deletion's
// reason stays whole as w[5]. The views point into line, which must outlive them.
std::vector<std::string_view> SplitBlanks(std::string_view line, size_t most) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < line.size() && words.size() + 1 < most) {
    while (at < line.size() && line[at] == ' ') ++at;
    if (at >= line.size()) break;
    const size_t end = std::min(line.find(' ', at), line.size());
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  while (at < line.size() && line[at] == ' ') ++at;
  if (at < line.size()) words.push_back(line.substr(at));
  return words;
}

// The whole text must be one number, so "5x" and "+5" are refused, as are negative and overflowing
// values.
bool ReadTime(std::string_view text, int64_t& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value >= 0;
}

bool IsStateWord(std::string_view word) {
  if (word.empty() || word.size() > 20) return false;
  for (char c : word)
    if (!((c >= 'a' && c <= 'z') || c == '-')) return false;
  return true;
}

// One line of free text: no line ends or other control characters.
std::string OneLine(std::string_view text) {
  std::string line;
  for (char c : text) line += static_cast<unsigned char>(c) < 32 || c == 127 ? ' ' : c;
  return std::string(TrimBlanks(line));
}

// The exact word count refuses trailing text: "lock W9ABC 5 x" is no lock. When a call or pattern
// is repeated, the last line wins.
bool ParseLine(std::string_view line, WpState& state) {
  const std::vector<std::string_view> w = SplitBlanks(line, 6);
  int64_t since = 0, until = 0;
  if (w.size() == 3 && w[0] == "lock" && IsWpCall(w[1]) && ReadTime(w[2], since)) {
    state.locks[std::string(w[1])] = since;
    return true;
  }
  if (w.size() == 3 && w[0] == "block" && IsBlockPattern(w[1]) && ReadTime(w[2], since)) {
    state.blocks[std::string(w[1])] = since;
    return true;
  }
  if (w.size() >= 5 && w[0] == "delete" && IsWpCall(w[1]) && ReadTime(w[2], since) && ReadTime(w[3], until) &&
      IsStateWord(w[4])) {
    state.deletions[std::string(w[1])] = {since, until, std::string(w[4]), w.size() > 5 ? OneLine(w[5]) : ""};
    return true;
  }
  return false;
}

}  // namespace

void ParseWpState(std::string_view text, WpState& state) {
  state = WpState{};
  for (const std::string& raw : SplitTextLines(text)) {
    // Read as it is written back, so that a line means the same after a rewrite.
    const std::string line = OneLine(raw);
    // Comment lines are dropped because FormatWpState writes its header anew; kept, they would
    // pile up with each rewrite.
    if (line.empty() || line[0] == '#') continue;
    if (!ParseLine(line, state)) state.other_lines.push_back(line);
  }
}

std::string FormatWpState(const WpState& state) {
  std::string text = "# kveldor-wp: locked records, deletions kept out, block patterns\n";
  for (const auto& [call, since] : state.locks) text += "lock " + call + " " + std::to_string(since) + "\n";
  // A source that ParseLine would refuse is written as "sysop"; otherwise the line would come back
  // unreadable and the deletion would no longer hold.
  for (const auto& [call, d] : state.deletions) {
    text += "delete " + call + " " + std::to_string(d.since) + " " + std::to_string(d.until) + " " +
            (IsStateWord(d.source) ? d.source : "sysop");
    const std::string reason = OneLine(d.reason);
    if (!reason.empty()) text += " " + reason;
    text += "\n";
  }
  for (const auto& [pattern, since] : state.blocks) text += "block " + pattern + " " + std::to_string(since) + "\n";
  for (const std::string& line : state.other_lines) text += OneLine(line) + "\n";
  return text;
}

const WpDeletion* DeletionOf(const WpState& state, const std::string& call, int64_t now) {
  const auto it = state.deletions.find(call);
  if (it == state.deletions.end()) return nullptr;
  // The period excludes until itself. The pointer leads into state.deletions and is good only
  // while that entry stays.
  return it->second.until == 0 || now < it->second.until ? &it->second : nullptr;
}

std::vector<std::string> BlockPatterns(const WpState& state) {
  std::vector<std::string> patterns;
  for (const auto& [pattern, since] : state.blocks) patterns.push_back(pattern);
  return patterns;
}

bool ReadWpState(tools::ToolFiles& files, const std::string& directory, WpState& state, std::string& error) {
  const std::string path = directory + "/" + kStateFileName;
  std::string text;
  if (const tools::FileStatus read = files.Read(path, text, kLargestState); !read) {
    // Only a missing file counts as empty. After other failures state is unchanged and must not be
    // taken for the file's content.
    if (read.kind() == tools::FileStatus::Kind::kNotFound) {
      state = WpState{};
      return true;
    }
    error = read.Describe("cannot read", path);
    return false;
  }
  ParseWpState(text, state);
  return true;
}

bool WriteWpState(tools::ToolFiles& files, const std::string& directory, const WpState& state, std::string& error) {
  const std::string path = directory + "/" + kStateFileName;
  // The directory is synced last, so a false result can also come after the new file is in place.
  const tools::FileStatus written = tools::AndThen(files.WriteReplacing(path, path + ".new", FormatWpState(state)),
                                                   [&] { return files.SyncDirectory(directory); });
  if (!written) {
    error = written.Describe("cannot write", path);
    return false;
  }
  return true;
}

}  // namespace kveldor::wp
