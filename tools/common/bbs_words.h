// Small text cuts the BBS adapters share when they read message head lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kveldor::tools {

// text without its Ctrl-Z characters (the BBSes' end-of-message mark).
std::string WithoutCtrlZ(std::string_view text);

// How many of lines are not blank.
size_t NonBlankLines(const std::vector<std::string>& lines);

// lines, each ended by CR LF.
std::string CrLfText(const std::vector<std::string>& lines);

// The words of text, split at runs of blanks and tabs.
std::vector<std::string> Words(std::string_view text);

// The parts of a message head line "S<type> to[@route] [$bid] < from [$bid]"
// (addressee words are joined, so "to @ route" reads as "to@route").
struct BbsHead {
  std::string to, route, from;
  std::vector<std::string> bids;  // the "$BID" words, "$" kept; a bare "$" is none
};

// head must be a message head line, so at least three characters long.
BbsHead ReadBbsHead(const std::string& head);

}  // namespace kveldor::tools
