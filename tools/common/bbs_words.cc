/*
 * Cuts message text and head lines into the pieces the adapters work with. ReadBbsHead builds on
 * Words, taking the part before "<" for addressee and route and the part after it for the sender,
 * with bids gathered from both.
 */
#include "tools/common/bbs_words.h"

#include "common/text.h"

namespace kveldor::tools {

std::string WithoutCtrlZ(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != kCtrlZ) out += c;
  return out;
}

size_t NonBlankLines(const std::vector<std::string>& lines) {
  size_t n = 0;
  for (const std::string& line : lines)
    if (!TrimBlanks(line).empty()) ++n;
  return n;
}

std::string CrLfText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    // Blanks at the end of text leave i equal to start. Skipping that case keeps empty words out,
    // which ReadBbsHead needs when it looks at word[0].
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

BbsHead ReadBbsHead(const std::string& head) {
  BbsHead parts;
  const size_t lt = head.find('<');
  std::string address;
  for (const std::string& word : Words(head.substr(3, lt == std::string::npos ? std::string::npos : lt - 3))) {
    if (word == "$") continue;  // the bare "$" of a forward message
    if (word[0] == '$') parts.bids.push_back(word);
    else address += word;
  }
  if (lt != std::string::npos) {
    for (const std::string& word : Words(head.substr(lt + 1))) {
      if (word == "$") continue;
      if (word[0] == '$') parts.bids.push_back(word);
      else if (parts.from.empty()) parts.from = word;
    }
  }
  // From "SP Q1ABC @ Q1BBS < Q1XYZ" address is "Q1ABC@Q1BBS", so to is Q1ABC and route Q1BBS.
  // Without "@" the whole address becomes to and route stays empty.
  const size_t at = address.find('@');
  parts.to = address.substr(0, at);
  if (at != std::string::npos) parts.route = address.substr(at + 1);
  return parts;
}

}  // namespace kveldor::tools
