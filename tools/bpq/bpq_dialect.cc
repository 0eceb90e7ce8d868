/*
 * Turns LinBPQ's export text into server requests and gives their replies repeatable BIDs.
 * SplitExportFile cuts the text into messages, ServerRequestFromExport rewrites one, RequestKey
 * joins its BID and text, and ReplyBid hashes that key. No state is kept between calls, so a
 * request seen again leads to the same BIDs.
 */
#include "tools/bpq/bpq_dialect.h"

#include "common/message_format.h"
#include "common/text.h"
#include "tools/common/bbs_words.h"
#include "tools/common/server_request.h"

namespace kveldor::bpq {
namespace {

using tools::WithoutCtrlZ;
using tools::Words;

bool IsBid(const std::string& word) { return word.size() > 1 && word[0] == '$'; }

}  // namespace

uint64_t StableHash(std::string_view text) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

bool IsBpqEndLine(std::string_view line) {
  return UpperCase(line) == kEndLine || line.find(kCtrlZ) != std::string_view::npos;
}

void SplitExportFile(std::string_view text, ExportMessages& out) {
  out = ExportMessages{};
  std::vector<std::string> current;
  for (std::string& line : SplitTextLines(text)) {
    if (IsBpqEndLine(line)) {
      // A Ctrl-Z inside a line ends the message there; what stands before it is the message's.
      const std::string before = line.substr(0, line.find(kCtrlZ));
      // Without a Ctrl-Z, before is the whole end line, so "/EX" is tested again to keep it out of
      // the body.
      if (UpperCase(before) != kEndLine && !TrimBlanks(before).empty()) current.push_back(before);
      if (!current.empty()) out.messages.push_back(std::move(current));
      // A moved-from vector has no promised contents, so it is cleared before reuse.
      current.clear();
      continue;
    }
    if (current.empty() && TrimBlanks(line).empty()) continue;  // blank lines between messages
    current.push_back(std::move(line));
  }
  out.unfinished = std::move(current);
}

bool ServerRequestFromExport(const std::vector<std::string>& message, std::string& request, std::string& error) {
  if (message.empty()) {
    error = "an empty message";
    return false;
  }
  std::string server_head, sender;
  if (!tools::ServerHead(WithoutCtrlZ(message[0]), true, server_head, sender, error)) return false;
  request = tools::ServerRequest(server_head, message, 1, message.size(), true);
  return true;
}

std::string RequestKey(std::string_view request) {
  const std::string head(request.substr(0, request.find_first_of("\r\n")));
  for (const std::string& word : Words(head))
    if (IsBid(word)) return "BID " + UpperCase(word.substr(1)) + " TEXT " + std::string(request);
  return "TEXT " + std::string(request);
}

std::string ReplyBid(const std::string& key, size_t n) {
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  uint64_t hash = StableHash(key);
  std::string bid = "K";
  // The lowest digit goes first: a hash of 37 would give "11" and eight zeros.
  for (int i = 0; i < 10; ++i, hash /= 36) bid += kDigits[hash % 36];
  // The digit wraps, so n of 36 would repeat the BID of n of 0.
  bid += kDigits[n % 36];
  return bid;
}

std::string EventAddressee(std::string_view event_line) {
  const std::vector<std::string> words = Words(TrimTrailingControls(event_line));
  // Six words are needed, so a TO in fifth place counts only when another field follows it.
  return words.size() > 5 ? words[4] : std::string();
}

}  // namespace kveldor::bpq
