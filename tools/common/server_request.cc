/*
 * Turns a BBS message into the text of one server request. ServerHead runs first and rebuilds the
 * head line; its server_head then opens the text that ServerRequest assembles.
 */
#include "tools/common/server_request.h"

#include "common/message_format.h"
#include "common/text.h"
#include "tools/common/bbs_words.h"

namespace kveldor::tools {

bool ServerHead(const std::string& head, bool bid_is_no_sender, std::string& server_head, std::string& sender,
                std::string& error) {
  const size_t lt = head.find('<');
  const std::vector<std::string> after =
      lt == std::string::npos ? std::vector<std::string>{} : Words(head.substr(lt + 1));
  // A "$" alone is still taken as the sender; a BID needs something after it.
  if (after.empty() || (bid_is_no_sender && after[0].size() > 1 && after[0][0] == '$')) {
    error = "no sender in the head line \"" + head + "\"";
    return false;
  }
  sender = after[0];
  // "SP Q1AA <Q1BB $7" becomes "SP Q1AA < Q1BB $7 ", with sender "Q1BB".
  server_head = TrimTrailingBlanks(head.substr(0, lt)) + " < " + sender + " ";
  for (size_t i = 1; i < after.size(); ++i) server_head += after[i] + " ";
  return true;
}

std::string ServerRequest(const std::string& server_head, const std::vector<std::string>& lines, size_t subject,
                          size_t end, bool escape_end_lines) {
  std::string request = server_head + "\r\n";
  request += (subject < lines.size() ? WithoutCtrlZ(lines[subject]) : std::string()) + "\r\n";
  for (size_t i = subject + 1; i < end && i < lines.size(); ++i) {
    std::string line = WithoutCtrlZ(lines[i]);
    std::string call;
    // The slash goes in before the first one, so " /EX" becomes " //EX" and keeps its leading
    // blanks.
    if (escape_end_lines && IsReaderEndLine(line)) line.insert(line.find('/'), "/");
    // The call found is not used; the result alone decides.
    if (HeaderSenderCall(line, call))
      for (char& c : line)
        if (c == '<') c = '(';
    request += line + "\r\n";
  }
  return request + std::string(kEndLine) + "\r\n";
}

}  // namespace kveldor::tools
