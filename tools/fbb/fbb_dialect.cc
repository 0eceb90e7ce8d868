#include "tools/fbb/fbb_dialect.h"

#include "common/message_format.h"
#include "common/text.h"
#include "tools/common/bbs_words.h"

namespace kveldor::fbb {
namespace {

// FBB refuses addressees and senders longer than this, and routes longer than kLongestRoute.
constexpr size_t kLongestCall = 6;
constexpr size_t kLongestRoute = 31;

using tools::Words;
using tools::WithoutCtrlZ;

}  // namespace

bool ServerRequestFromFbb(std::string_view fbb_request, std::string& request, std::string& sender,
                          std::string& error) {
  const std::vector<std::string> lines = SplitTextLines(WithoutCtrlZ(fbb_request));
  size_t at = 0;
  while (at < lines.size() && TrimBlanks(lines[at]).empty()) ++at;
  if (at == lines.size()) {
    error = "the request file is empty";
    return false;
  }
  const std::string& head = lines[at];
  const size_t lt = head.find('<');
  const std::vector<std::string> after = lt == std::string::npos ? std::vector<std::string>{}
                                                                  : Words(head.substr(lt + 1));
  if (after.empty()) {
    error = "no sender in the head line \"" + head + "\"";
    return false;
  }
  sender = after[0];
  std::string server_head = TrimTrailingBlanks(head.substr(0, lt)) + " < " + sender + " ";
  for (size_t i = 1; i < after.size(); ++i) server_head += after[i] + " ";

  request = server_head + "\r\n";
  request += (at + 1 < lines.size() ? lines[at + 1] : std::string()) + "\r\n";
  // FBB ends a message as the request-line scanner does: "/EX" in any case at the start.
  for (size_t i = at + 2; i < lines.size() && !IsScannerEndLine(lines[i]); ++i) {
    std::string line = lines[i];
    std::string call;
    if (HeaderSenderCall(line, call))
      for (char& c : line)
        if (c == '<') c = '(';
    request += line + "\r\n";
  }
  request += std::string(kEndLine) + "\r\n";
  return true;
}

std::string RequestBid(unsigned long request, unsigned index, const std::string& bbs_call) {
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string digits(4, '0');
  unsigned long n = (request % (36ul * 36 * 36)) * 36 + index % 36;
  for (int i = 3; i >= 0; --i, n /= 36) digits[static_cast<size_t>(i)] = kDigits[n % 36];
  return "K" + digits + "_" + UpperCase(bbs_call.substr(0, 6));
}

bool FbbImportMessage(const std::vector<std::string>& lines, const std::string& bid, std::string& text,
                      std::string& reason) {
  if (lines.empty() || !IsBbsMessageHead(lines[0])) {
    reason = "no message head";
    return false;
  }
  const std::string head = WithoutCtrlZ(lines[0]);
  const char type = UpperCase(head.substr(1, 1))[0];
  tools::BbsHead parts = tools::ReadBbsHead(head);
  std::vector<std::string>& bids = parts.bids;
  if (bids.empty() && !bid.empty()) bids.push_back("$" + bid);
  const std::string& to = parts.to;
  const std::string& from = parts.from;
  std::string& route = parts.route;
  if (to.empty() || to.size() > kLongestCall) {
    reason = "FBB takes no addressee \"" + to + "\" (one to six characters)";
    return false;
  }
  if (from.empty() || from.size() > kLongestCall) {
    reason = "FBB takes no sender \"" + from + "\" (one to six characters)";
    return false;
  }
  if (route.size() > kLongestRoute) route = route.substr(0, route.find('.'));
  if (route.size() > kLongestRoute) {
    reason = "FBB takes no route \"" + route + "\" (longer than 31 characters)";
    return false;
  }

  text = "#\r\nS";
  text += type;
  text += " " + to + (route.empty() ? "" : "@" + route) + " < " + from;
  for (const std::string& b : bids) text += " " + b;
  text += "\r\n";
  const size_t end = lines.size() > 1 && IsImportEndLine(lines.back()) ? lines.size() - 1 : lines.size();
  text += (end > 1 ? WithoutCtrlZ(lines[1]) : std::string()) + "\r\n";
  for (size_t i = 2; i < end; ++i) {
    const std::string line = WithoutCtrlZ(lines[i]);
    text += (IsScannerEndLine(line) ? " " : "") + line + "\r\n";
  }
  text += std::string(kEndLine) + "\r\n";
  return true;
}

std::string FbbLockName(const std::string& import_path) {
  const size_t slash = import_path.find_last_of('/');
  const size_t dot = import_path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return import_path + ".lck";
  return import_path.substr(0, dot) + ".lck";
}

}  // namespace kveldor::fbb
