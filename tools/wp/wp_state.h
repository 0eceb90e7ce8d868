// What kveldor-wp remembers beside the white pages, in its own file
// (kveldor-wp.state in the white-pages directory): the records the sysop
// locked, the calls deleted and kept out, and the block patterns.
//
// One item a line, fields separated by blanks, times in seconds since 1970:
//   lock CALL SINCE
//   delete CALL SINCE UNTIL SOURCE [REASON...]    UNTIL 0: until undone
//   block PATTERN SINCE
// SOURCE says who asked for a deletion ("sysop"; a user's own opt-out is
// "opt-out"), so the same remembered deletion serves both. Lines the tool
// cannot read are kept as they are.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/tool_files.h"

namespace kveldor::wp {

inline constexpr const char* kStateFileName = "kveldor-wp.state";

struct WpDeletion {
  int64_t since = 0;
  int64_t until = 0;  // 0: until undone
  std::string source = "sysop";
  std::string reason;  // free text, may be empty
};

struct WpState {
  std::map<std::string, int64_t> locks;  // call -> since
  std::map<std::string, WpDeletion> deletions;
  std::map<std::string, int64_t> blocks;  // pattern -> since
  std::vector<std::string> other_lines;
};

void ParseWpState(std::string_view text, WpState& state);
std::string FormatWpState(const WpState& state);

// The deletion that keeps call out at time now, or null (none, or its period ended).
const WpDeletion* DeletionOf(const WpState& state, const std::string& call, int64_t now);
std::vector<std::string> BlockPatterns(const WpState& state);

// Reads the state file of a white-pages directory; a missing one is empty.
bool ReadWpState(tools::ToolFiles& files, const std::string& directory, WpState& state, std::string& error);
// Writes it under a new name, flushed, renamed over the old one, and syncs
// the directory: the file is the old one or the new one whole.
bool WriteWpState(tools::ToolFiles& files, const std::string& directory, const WpState& state, std::string& error);

}  // namespace kveldor::wp
