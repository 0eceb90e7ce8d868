#include "tools/bpq/bpq_dialect.h"

#include "common/message_format.h"
#include "common/text.h"
#include "tools/common/bbs_words.h"

namespace kveldor::bpq {
namespace {

using tools::Words;
using tools::WithoutCtrlZ;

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
      if (UpperCase(before) != kEndLine && !TrimBlanks(before).empty()) current.push_back(before);
      if (!current.empty()) out.messages.push_back(std::move(current));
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
  const std::string head = WithoutCtrlZ(message[0]);
  const size_t lt = head.find('<');
  const std::vector<std::string> after =
      lt == std::string::npos ? std::vector<std::string>{} : Words(head.substr(lt + 1));
  if (after.empty() || IsBid(after[0])) {
    error = "no sender in the head line \"" + head + "\"";
    return false;
  }
  std::string server_head = TrimTrailingBlanks(head.substr(0, lt)) + " < " + after[0] + " ";
  for (size_t i = 1; i < after.size(); ++i) server_head += after[i] + " ";

  request = server_head + "\r\n";
  request += (message.size() > 1 ? WithoutCtrlZ(message[1]) : std::string()) + "\r\n";
  for (size_t i = 2; i < message.size(); ++i) {
    std::string line = WithoutCtrlZ(message[i]);
    std::string call;
    if (IsReaderEndLine(line)) line.insert(line.find('/'), "/");
    if (HeaderSenderCall(line, call))
      for (char& c : line)
        if (c == '<') c = '(';
    request += line + "\r\n";
  }
  request += std::string(kEndLine) + "\r\n";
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
  for (int i = 0; i < 10; ++i, hash /= 36) bid += kDigits[hash % 36];
  bid += kDigits[n % 36];
  return bid;
}

std::string EventAddressee(std::string_view event_line) {
  const std::vector<std::string> words = Words(TrimTrailingControls(event_line));
  return words.size() > 5 ? words[4] : std::string();
}

}  // namespace kveldor::bpq
