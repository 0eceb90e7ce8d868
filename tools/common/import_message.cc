/*
 * Turns one message, given as lines, into the text a BBS imports, with the dialect table settling
 * each difference between BBSs. ImportMessage checks and trims the head first and starts writing
 * text only when nothing can be refused any more, so on false text is as the caller left it and
 * reason is set.
 */
#include "tools/common/import_message.h"

#include "common/message_format.h"
#include "common/text.h"
#include "tools/common/bbs_words.h"

namespace kveldor::tools {
namespace {

std::string Refusal(const ImportDialect& dialect, const char* field, const std::string& value, const std::string& why) {
  return std::string(dialect.bbs) + " " + dialect.refuses + " " + field + " \"" + value + "\" (" + why + ")";
}

}  // namespace

bool ImportMessage(const ImportDialect& dialect, const std::vector<std::string>& lines, const std::string& bid,
                   std::string& text, std::string& reason) {
  if (lines.empty() || !IsBbsMessageHead(lines[0])) {
    reason = "no message head";
    return false;
  }
  const std::string head = WithoutCtrlZ(lines[0]);
  const char type = UpperCase(head.substr(1, 1))[0];
  BbsHead parts = ReadBbsHead(head);
  if (!dialect.keeps_servers_bid) parts.bids = {"$" + bid};
  else if (parts.bids.empty() && !bid.empty()) parts.bids.push_back("$" + bid);
  if (parts.to.empty() || parts.to.size() > dialect.longest_call) {
    reason = Refusal(dialect, "addressee", parts.to, "one to six characters");
    return false;
  }
  if (parts.from.empty() || parts.from.size() > dialect.longest_call) {
    reason = Refusal(dialect, "sender", parts.from, "one to six characters");
    return false;
  }
  std::string& route = parts.route;
  // Only a route over the limit loses its area part: with a limit of 10, "HOME.AREA.LAND" becomes
  // "HOME". Without a dot find gives npos and the route stays whole, so the second check is still
  // needed.
  if (route.size() > dialect.longest_route) route = route.substr(0, route.find('.'));
  if (route.size() > dialect.longest_route) {
    reason = Refusal(dialect, "route", route, "longer than " + std::to_string(dialect.longest_route) + " characters");
    return false;
  }

  text = std::string(dialect.before_head) + "S" + type + " " + parts.to +
         (route.empty() ? "" : dialect.route_mark + route) + " < " + parts.from;
  for (const std::string& b : parts.bids) text += " " + b;
  text += "\r\n";
  // The end line is left out here because kEndLine is written below in any case. For a head
  // followed directly by an end line, end is 1, the loop writes nothing and the empty subject is
  // added after it.
  const size_t end = lines.size() > 1 && IsImportEndLine(lines.back()) ? lines.size() - 1 : lines.size();
  for (size_t i = 1; i < end; ++i) {
    const std::string line = WithoutCtrlZ(lines[i]);
    // Tested after Ctrl-Z is dropped, so a line that turns into an end line only then is indented
    // too.
    const bool indent = (i > 1 || !dialect.subject_as_is) && dialect.is_end_line(line);
    text += (indent ? " " : "") + line + "\r\n";
  }
  if (end < 2) text += "\r\n";  // the BBS would take the end line for the subject
  text += std::string(kEndLine) + "\r\n";
  return true;
}

}  // namespace kveldor::tools
