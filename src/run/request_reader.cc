#include "run/request_reader.h"

#include "callbook/sam_access.h"
#include "common/message_format.h"
#include "common/text.h"

namespace kveldor {

void ApplyLastRoutingLine(RequestMessage& r, std::string line) {
  const size_t at = line.find('@');
  if (at == std::string::npos) return;
  const size_t start = at + 1;
  line += ' ';

  if (Contains(line, " $:")) {
    // Leave out every "$" word (a bulletin identifier), keeping the blanks around it.
    r.OriginRoute.clear();
    bool skipping = false;
    for (char c : line) {
      if (c == '$') skipping = true;
      else if (c == ' ') skipping = false;
      if (!skipping) r.OriginRoute += c;
    }
  } else {
    r.OriginRoute = line;
  }

  size_t cut = line.find(" #:");
  if (cut != std::string::npos) line.resize(cut + 1);
  cut = line.find(" $:");
  if (cut != std::string::npos) line.resize(cut + 1);

  std::string home;
  if (start < line.size()) home = line.substr(start, line.find(' ', start) - start);
  home = TrimLeadingBlanks(home);
  if (StartsWith(home, ":")) home.erase(0, 1);
  home = TrimTrailingControls(home);
  // A routing line that names no home BBS leaves the bare call as the address.
  if (!home.empty()) r.SenderAddress = r.SenderCall + "@" + home;
}

std::string RoutingLineBbs(const std::string& line) {
  const size_t at = line.find('@');
  if (at == std::string::npos) return std::string();
  size_t start = at + 1;
  while (start < line.size() && (line[start] == ' ' || line[start] == ':')) ++start;
  size_t end = start;
  while (end < line.size() && line[end] != '.' && static_cast<unsigned char>(line[end]) > ' ') ++end;
  return UpperCase(line.substr(start, end - start));
}

bool ReadMessageHead(Run& run, RequestMessage& r) {
  TextReader& in = *run.RequestFile;
  std::string call;
  for (;;) {
    if (in.AtEnd()) return false;
    r.HeaderLine = in.ReadLine();
    if (HeaderSenderCall(r.HeaderLine, call)) break;
  }
  r.SenderCall = call;
  r.SenderAddress = call;
  r.GreetingName = call;
  r.OriginRoute.clear();
  r.RoutedElsewhere = false;
  const std::string here = UpperCase(TrimBlanks(run.Settings.BbsCall));
  auto note_routing = [&](const std::string& line) {
    const std::string bbs = RoutingLineBbs(line);
    if (bbs.empty() || bbs != here) r.RoutedElsewhere = true;
  };

  const SamClient callbook = CallbookClient(run);
  SamBeginRequest(callbook, r);
  SamReadCapabilities(callbook);

  // A message cut short by the end of the file is still answered: a missing
  // subject is an empty one, a missing body is an end line.
  r.Subject = in.AtEnd() ? std::string() : TrimBlanks(UpperCase(in.ReadLine()));

  std::string content;
  bool have_content = false;
  while (!in.AtEnd()) {
    content = in.ReadLine();
    have_content = true;
    const std::string rest = TrimLeadingBlanks(content);
    if (!rest.empty() && static_cast<unsigned char>(rest[0]) > 32) break;
  }
  if (!have_content) {
    r.BodyLine = std::string(kEndLine);
    return true;
  }
  if (!Contains(content, "@")) {
    // A body that begins with an "R:" line naming no BBS came by a route it does not tell.
    if (StartsWith(TrimLeadingBlanks(content), "R:")) r.RoutedElsewhere = true;
    r.BodyLine = content;
    return true;
  }

  std::string last_routing = content;
  note_routing(content);
  bool body_found = false;
  while (!in.AtEnd()) {
    std::string line = in.ReadLine();
    if (IsReaderEndLine(line) || !Contains(line, "R:")) {
      r.BodyLine = line;
      body_found = true;
      break;
    }
    last_routing = line;
    note_routing(line);
  }
  if (!body_found) r.BodyLine = std::string(kEndLine);
  ApplyLastRoutingLine(r, last_routing);
  return true;
}

}  // namespace kveldor
