/*
 * Splits configuration lines at their first "=" and looks values up by key, scanning the whole
 * text afresh on each call.
 */
#include "tools/common/conf_lines.h"

#include "common/message_format.h"
#include "common/text.h"

namespace kveldor::tools {
namespace {

std::string TrimmedWithBlanks(std::string text) {
  for (char& c : text)
    if (c == '\t') c = ' ';
  return TrimBlanks(text);
}

}  // namespace

bool SplitConfLine(const std::string& line, std::string& key, std::string& value) {
  const size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  key = TrimmedWithBlanks(line.substr(0, eq));
  // key has been overwritten by now even when the line is refused, while value is left as it was.
  if (key.empty() || key[0] == '#') return false;
  value = TrimmedWithBlanks(line.substr(eq + 1));
  return true;
}

std::string ConfValue(std::string_view conf, std::string_view key) {
  const std::string wanted = UpperCase(key);
  std::string name, value;
  // An absent key and a key with nothing after "=" both give an empty string.
  for (const std::string& line : SplitTextLines(conf))
    if (SplitConfLine(line, name, value) && UpperCase(name) == wanted) return value;
  return {};
}

}  // namespace kveldor::tools
