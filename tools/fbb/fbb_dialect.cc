/*
 * Rewrites a request file in steps: split it, find the head and check its sender, find the end
 * line, then pass that range to the shared tools code. Two helpers derive a BID and a lock file
 * name from their arguments alone. Nothing here opens a file or keeps state between calls.
 */
#include "tools/fbb/fbb_dialect.h"

#include "common/message_format.h"
#include "common/text.h"
#include "tools/common/bbs_words.h"
#include "tools/common/server_request.h"

namespace kveldor::fbb {
namespace {

using tools::WithoutCtrlZ;
using tools::Words;

}  // namespace

bool ServerRequestFromFbb(std::string_view fbb_request, std::string& request, std::string& sender, std::string& error) {
  const std::vector<std::string> lines = SplitTextLines(WithoutCtrlZ(fbb_request));
  size_t at = 0;
  while (at < lines.size() && TrimBlanks(lines[at]).empty()) ++at;
  if (at == lines.size()) {
    error = "the request file is empty";
    return false;
  }
  std::string server_head;
  if (!tools::ServerHead(lines[at], false, server_head, sender, error)) return false;
  // FBB ends a message as the request-line scanner does: "/EX" in any case at the start.
  size_t end = at + 2;
  while (end < lines.size() && !IsScannerEndLine(lines[end])) ++end;
  // The search for the end began at `at + 2`, past the subject, so a subject of "/EX" ends
  // nothing. With a head alone, `end` lies beyond the last line.
  request = tools::ServerRequest(server_head, lines, at + 1, end, false);
  return true;
}

std::string RequestBid(unsigned long request, unsigned index, const std::string& bbs_call) {
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string digits(4, '0');
  // Request 1 with index 0 gives n = 36, written "0010". The largest n is 36^4 - 1, so four digits
  // hold every value.
  unsigned long n = (request % (36ul * 36 * 36)) * 36 + index % 36;
  for (int i = 3; i >= 0; --i, n /= 36) digits[static_cast<size_t>(i)] = kDigits[n % 36];
  return "K" + digits + "_" + UpperCase(bbs_call.substr(0, kLongestCall));
}

std::string FbbLockName(const std::string& import_path) {
  const size_t slash = import_path.find_last_of('/');
  const size_t dot = import_path.find_last_of('.');
  // A dot before the last slash belongs to a directory name, not to an extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return import_path + ".lck";
  return import_path.substr(0, dot) + ".lck";
}

}  // namespace kveldor::fbb
